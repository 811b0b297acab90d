// The in-memory shell lives here.
