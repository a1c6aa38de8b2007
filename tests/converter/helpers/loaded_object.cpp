// A shared library that does nothing: a re-run test loads it into its process, which is then another
// program (tests/converter/tarmacker_changes_test.cpp).
extern "C" int tmtest_loaded_object() {
    return 1;
}
