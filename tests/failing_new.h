// A test program's own operator new, for the tests of what the libraries
// do when the system refuses storage: the n-th allocation from a given
// moment fails with std::bad_alloc. Every block freed is overwritten before
// it goes back, so that a read of storage already given up sees garbage
// rather than the values it held. A Windows DLL keeps its own runtime's
// operator new, so there it reaches only code linked into the program.
#pragma once

namespace failingnew {

// The n-th allocation from now fails (n >= 1).
void fail_nth_allocation(unsigned n);
// From now on every allocation succeeds.
void stop_failing();
// Whether the allocation armed last has failed.
bool allocation_failed();

}  // namespace failingnew
