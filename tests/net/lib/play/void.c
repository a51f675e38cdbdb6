// Where players end up when their room goes away.
