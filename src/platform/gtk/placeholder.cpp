// The GTK shell lives here.
