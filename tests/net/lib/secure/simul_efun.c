/* Defines nothing but an empty create, so it adds no functions. */
void create() {
}
