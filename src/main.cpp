// Program entry. The host's start-up lives in core/app.cpp.
int main() { return 0; }
