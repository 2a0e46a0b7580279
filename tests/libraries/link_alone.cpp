// Linked with one subsystem library in whole; that the link succeeds is the check.
int main() { return 0; }
