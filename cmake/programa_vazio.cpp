// An empty program: the link checks of cmake/TivoreHelpers.cmake need a main.
int main() {
    return 0;
}
