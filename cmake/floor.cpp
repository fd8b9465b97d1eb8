// Linked with every object of one folder's library and the libraries it uses, and nothing
// else: it builds only if the folder calls nothing above its floor.
int main() { return 0; }
