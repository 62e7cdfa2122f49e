// Call scopes of the array library: the bookkeeping by which the MEX runtime
// reclaims what a MEX call made and did not keep. Used by the MEX runtime and
// by tests; plug-ins never call it.
#pragma once

#include "platform/matrix.h"

extern "C" {

// Opens a scope; arrays and memory made from now on belong to it. Returns
// the scope's depth (1 for the outermost). Scopes nest like MEX entries.
MX_API unsigned mxScopeOpen(void);
// Closes the innermost scope (whose depth is given, checked): destroys its
// remaining temporary arrays and frees its remaining memory, except the
// arrays in keep[0..nkeep), which move to the enclosing scope (or become
// owned by the host when no scope encloses it). NULL entries are skipped.
MX_API void mxScopeClose(unsigned depth, mxArray* const* keep, int nkeep);
// Depth of the innermost open scope, 0 when none is open.
MX_API unsigned mxScopeDepth(void);
// Takes an array or a block of memory out of every scope: it lives until
// destroyed or freed explicitly.
MX_API void mxScopeMakeArrayPersistent(mxArray* pa);
MX_API void mxScopeMakeMemoryPersistent(void* ptr);

// Counts for tests: every live array object (contained ones included) and
// every live block of mxCalloc/mxMalloc/mxArrayToString memory.
MX_API std::size_t mxLiveArrayCount(void);
MX_API std::size_t mxLiveMemoryCount(void);
// Whether pa is a live array made by this library (for defensive checks).
MX_API bool mxIsLiveArray(const mxArray* pa);

// What an allocation that cannot be had does: it never answers NULL but
// calls the handler, which does not return. The MEX runtime sets one that
// ends the current MEX call with MATLAB's out-of-memory error, as MATLAB's
// allocator does; in a process without it the failure is std::bad_alloc.
typedef void (*mxAllocationFailureHandler)(void);
MX_API void mxSetAllocationFailureHandler(mxAllocationFailureHandler handler);

// For tests of what runs out of memory: the n-th allocation of an array or
// of a memory block from now on (1: the next one) fails as the allocator
// fails when memory runs out; once only. A copy (mxDuplicateArray) makes
// one allocation per array it copies. 0 disarms. Answers how many
// allocations the previous request still had to wait for: 0 when it was
// used (or none was armed), so a test tells whether its failure happened.
MX_API unsigned mxFailNthAllocation(unsigned n);

}  // extern "C"
