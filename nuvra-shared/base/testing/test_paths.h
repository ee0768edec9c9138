// Where the tests find the source tree and its Office fixtures. The paths
// are set in one generated source of the test main, not on every test
// file's command line, so that the compiler cache serves the test objects
// to a clone at another path too.
#pragma once

extern "C" const char nuvra_test_source_dir[];
extern "C" const char nuvra_test_office_fixtures[];

#define NUVRA_SOURCE_DIR nuvra_test_source_dir
#define NUVRA_OFFICE_FIXTURES nuvra_test_office_fixtures
