// The floor of a process start: a static program that does nothing.
int main() { return 0; }
