#pragma once

// Linked into a test, this file's getaddrinfo answers "no such name" for every name under the
// reserved top-level domain .invalid without asking a resolver; other names go to the C
// library's. No test run sends a DNS query for such a name.

// How many .invalid names were answered here since the test started.
int invalidNameLookups();
