// scan_log.c — what the driver's periodic scan did: /obj/scanned and
// /obj/scan_quitter note every reset and clean_up here, under a label.
mapping events = ([ ]);
int first_time;

void note(string label, string event) {
    if (!first_time)
        first_time = time();
    events[label] = (events[label] || ({ })) + ({ event });
}

// The events of one label, ({ }) for none.
string *query_events(string label) {
    return events[label] || ({ });
}

// The time of the first event, 0 before any.
int query_first_time() {
    return first_time;
}
