// The array library: MATLAB arrays, their memory and the call scopes that
// reclaim what a MEX call made and did not keep.
//
// Ownership model. Every array object and every memory block has exactly one
// owner:
//   - Host:       made outside any scope; lives until destroyed or freed.
//   - Temporary:  made while scope `depth` was the innermost; reclaimed when
//                 that scope closes unless kept, destroyed, contained or made
//                 persistent.
//   - Persistent: taken out of every scope; lives until destroyed or freed.
//   - Contained:  (arrays only) a field value or cell of a struct/cell array;
//                 owned by that parent and destroyed with it.
// A registry of every live array and memory block makes the counts and the
// scope reclaim exact and lets destroy/free ignore pointers that are not
// live (instead of freeing them twice).
//
// Memory that cannot be had never reaches the caller as NULL: the request
// fails through the failure handler, which the MEX runtime sets to end the
// current MEX call with MATLAB's out-of-memory error (see outOfMemory).
//
// Not thread-safe: MATLAB calls plug-ins from one thread.

#include "platform/matrix.h"
#include "platform/mx_scope.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

enum class Owner { Host, Temporary, Persistent, Contained };

struct Ownership {
    Owner kind = Owner::Host;
    unsigned depth = 0;  // scope depth for Temporary
};

}  // namespace

struct mxArray_tag {
    mxClassID cls = mxUNKNOWN_CLASS;
    bool complex = false;
    std::vector<mwSize> dims;
    mwSize numel = 0;
    std::size_t elemSize = 0;
    void* re = nullptr;  // numeric, logical and char data (NULL when empty)
    void* im = nullptr;  // imaginary part of complex numeric data
    std::vector<std::string> fields;  // struct: field names, in order
    // struct: numel * fields.size() values, element-major (i * nfields + f);
    // cell: numel values.
    std::vector<mxArray*> slots;
    Ownership owner;
    mxArray* parent = nullptr;  // for Contained
};

namespace {

struct Scope {
    std::unordered_set<mxArray*> arrays;
    std::unordered_set<void*> memory;
};

struct State {
    std::unordered_set<mxArray*> arrays;              // every live array
    std::unordered_map<void*, Ownership> memory;      // every live block
    std::vector<Scope> scopes;                        // scopes[d-1] is depth d
    unsigned failCountdown = 0;  // the allocation that brings it to 0 fails
    mxAllocationFailureHandler failureHandler = nullptr;
};

// Never destroyed: other libraries' static destructors may still destroy
// arrays at process exit.
State& state() {
    static State* s = new State;
    return *s;
}

bool isLive(const mxArray* pa) {
    return pa != nullptr && state().arrays.count(const_cast<mxArray*>(pa)) != 0;
}

// A fresh owner: temporary of the innermost scope, or host-owned.
Ownership freshOwner() {
    Ownership o;
    unsigned d = static_cast<unsigned>(state().scopes.size());
    if (d > 0) {
        o.kind = Owner::Temporary;
        o.depth = d;
    }
    return o;
}

// Removes the array from the scope it is a temporary of, if any.
void leaveScope(mxArray* pa) {
    State& s = state();
    if (pa->owner.kind == Owner::Temporary && pa->owner.depth >= 1 && pa->owner.depth <= s.scopes.size())
        s.scopes[pa->owner.depth - 1].arrays.erase(pa);
}

// Gives a top-level array a new top-level owner.
void setTopOwner(mxArray* pa, Ownership o) {
    leaveScope(pa);
    pa->owner = o;
    pa->parent = nullptr;
    if (o.kind == Owner::Temporary)
        state().scopes[o.depth - 1].arrays.insert(pa);
}

// Makes a new array known as a fresh temporary/host array; when the
// bookkeeping itself runs out of memory nothing of it is left registered.
void registerArray(mxArray* pa) {
    State& s = state();
    s.arrays.insert(pa);
    try {
        setTopOwner(pa, freshOwner());
    } catch (...) {
        leaveScope(pa);
        s.arrays.erase(pa);
        throw;
    }
}

// Whether this allocation is the one a test asked to fail.
bool allocationRefused() {
    unsigned& countdown = state().failCountdown;
    return countdown != 0 && --countdown == 0;
}

// Memory that cannot be had (the allocation a test named, a request too
// large to express, or one the system refuses) ends what is running: the
// handler never returns; without one (no MEX runtime in the process) it is
// C++'s own out-of-memory failure.
[[noreturn]] void outOfMemory() {
    if (mxAllocationFailureHandler handler = state().failureHandler) handler();
    throw std::bad_alloc();
}

bool isNumericClass(mxClassID c) {
    return c >= mxDOUBLE_CLASS && c <= mxUINT64_CLASS;
}

std::size_t elementSizeOf(mxClassID c) {
    switch (c) {
        case mxDOUBLE_CLASS: return sizeof(double);
        case mxSINGLE_CLASS: return sizeof(float);
        case mxINT8_CLASS:
        case mxUINT8_CLASS: return 1;
        case mxINT16_CLASS:
        case mxUINT16_CLASS: return 2;
        case mxINT32_CLASS:
        case mxUINT32_CLASS: return 4;
        case mxINT64_CLASS:
        case mxUINT64_CLASS: return 8;
        case mxLOGICAL_CLASS: return sizeof(mxLogical);
        case mxCHAR_CLASS: return sizeof(mxChar);
        case mxSTRUCT_CLASS:
        case mxCELL_CLASS: return sizeof(mxArray*);
        default: return 0;
    }
}

// Normalised dimensions: at least two, trailing singletons beyond the second
// removed. A request without its dimensions is refused; one whose element
// count overflows asks for more memory than there is.
bool makeDims(mwSize ndim, const mwSize* dims, std::vector<mwSize>& out, mwSize& numel) {
    if (ndim > 0 && dims == nullptr) return false;
    try {
        out.assign(dims, dims + ndim);
        while (out.size() < 2) out.push_back(1);
    } catch (const std::exception&) {  // bad_alloc or length_error
        outOfMemory();
    }
    while (out.size() > 2 && out.back() == 1) out.pop_back();
    numel = 1;
    for (mwSize d : out) {
        if (d != 0 && numel > std::numeric_limits<mwSize>::max() / d) outOfMemory();
        numel *= d;
    }
    return true;
}

// Frees an array object that was never registered.
void freeUnregistered(mxArray* pa) {
    std::free(pa->re);
    std::free(pa->im);
    delete pa;
}

// Whether the fields of a struct request can be made: names present,
// non-empty and distinct.
bool validFieldNames(int nfields, const char** fieldnames) {
    if (nfields < 0 || (nfields > 0 && fieldnames == nullptr)) return false;
    for (int f = 0; f < nfields; ++f) {
        if (fieldnames[f] == nullptr || fieldnames[f][0] == '\0') return false;
        for (int g = 0; g < f; ++g)
            if (std::strcmp(fieldnames[f], fieldnames[g]) == 0) return false;
    }
    return true;
}

// Allocates an array with zero-filled data (or NULL slots); registered as a
// fresh temporary/host array. NULL for a request that names no array (a
// class without elements, missing dimensions, bad field names); memory that
// cannot be had fails through outOfMemory.
mxArray* makeArray(mxClassID cls, bool complex, mwSize ndim, const mwSize* dims, int nfields = 0,
                   const char** fieldnames = nullptr) {
    std::vector<mwSize> d;
    mwSize numel = 0;
    if (!makeDims(ndim, dims, d, numel)) return nullptr;
    std::size_t es = elementSizeOf(cls);
    if (es == 0) return nullptr;
    if (cls == mxSTRUCT_CLASS && !validFieldNames(nfields, fieldnames)) return nullptr;
    // A struct holds a value slot per field of every element.
    const mwSize perElement = cls == mxSTRUCT_CLASS && nfields > 0 ? static_cast<mwSize>(nfields) : 1;
    const mwSize most = std::numeric_limits<mwSize>::max();
    if (numel > most / perElement || numel * perElement > most / es) outOfMemory();
    if (allocationRefused()) outOfMemory();

    mxArray* pa = new (std::nothrow) mxArray_tag;
    if (pa == nullptr) outOfMemory();
    try {
        pa->cls = cls;
        pa->complex = complex && isNumericClass(cls);
        pa->dims = std::move(d);
        pa->numel = numel;
        pa->elemSize = es;
        if (cls == mxSTRUCT_CLASS) {
            for (int f = 0; f < nfields; ++f) pa->fields.emplace_back(fieldnames[f]);
            pa->slots.assign(numel * static_cast<mwSize>(nfields), nullptr);
        } else if (cls == mxCELL_CLASS) {
            pa->slots.assign(numel, nullptr);
        } else if (numel > 0) {
            pa->re = std::calloc(numel, es);
            if (pa->complex && pa->re != nullptr) pa->im = std::calloc(numel, es);
            if (pa->re == nullptr || (pa->complex && pa->im == nullptr)) throw std::bad_alloc();
        }
        registerArray(pa);
    } catch (const std::exception&) {  // bad_alloc, or length_error for a size past what a vector holds
        freeUnregistered(pa);
        outOfMemory();
    }
    return pa;
}

// Destroys a live array and everything it contains (no parent bookkeeping).
void destroyTree(mxArray* pa) {
    for (mxArray* child : pa->slots)
        if (child != nullptr && isLive(child)) destroyTree(child);
    leaveScope(pa);
    state().arrays.erase(pa);
    std::free(pa->re);
    std::free(pa->im);
    delete pa;
}

// Takes a contained array out of its parent's slot (the slot becomes NULL).
void detachFromParent(mxArray* pa) {
    if (pa->owner.kind != Owner::Contained) return;
    mxArray* parent = pa->parent;
    if (parent != nullptr && isLive(parent))
        for (mxArray*& slot : parent->slots)
            if (slot == pa) slot = nullptr;
    pa->parent = nullptr;
}

// Whether `candidate` is pa or one of pa's ancestors (storing it in pa would
// make a cycle).
bool isSelfOrAncestor(const mxArray* candidate, const mxArray* pa) {
    for (const mxArray* p = pa; p != nullptr; p = (p->owner.kind == Owner::Contained ? p->parent : nullptr))
        if (p == candidate) return true;
    return false;
}

// Stores value in pa->slots[index]. The old value (not destroyed) becomes a
// top-level array again: a temporary of the innermost scope, or host-owned.
void storeSlot(mxArray* pa, std::size_t index, mxArray* value) {
    if (value != nullptr && (!isLive(value) || isSelfOrAncestor(value, pa))) return;
    mxArray* old = pa->slots[index];
    if (old == value) return;
    if (value != nullptr) {
        if (value->owner.kind == Owner::Contained) detachFromParent(value);
        leaveScope(value);
        value->owner.kind = Owner::Contained;
        value->owner.depth = 0;
        value->parent = pa;
    }
    pa->slots[index] = value;
    if (old != nullptr && isLive(old)) setTopOwner(old, freshOwner());
}

// One array of a copy, its data copied and its slots still NULL; NULL when
// memory runs out (nothing is left of it then).
mxArray* copyNode(const mxArray* in) {
    if (allocationRefused()) return nullptr;
    mxArray* pa = new (std::nothrow) mxArray_tag;
    if (pa == nullptr) return nullptr;
    try {
        pa->cls = in->cls;
        pa->complex = in->complex;
        pa->dims = in->dims;
        pa->numel = in->numel;
        pa->elemSize = in->elemSize;
        pa->fields = in->fields;
        std::size_t bytes = in->numel * in->elemSize;
        if (in->re != nullptr && (pa->re = std::malloc(bytes)) == nullptr) throw std::bad_alloc();
        if (in->im != nullptr && (pa->im = std::malloc(bytes)) == nullptr) throw std::bad_alloc();
        if (in->re != nullptr) std::memcpy(pa->re, in->re, bytes);
        if (in->im != nullptr) std::memcpy(pa->im, in->im, bytes);
        pa->slots.assign(in->slots.size(), nullptr);
        state().arrays.insert(pa);
    } catch (const std::exception&) {  // bad_alloc or length_error
        freeUnregistered(pa);
        return nullptr;
    }
    pa->owner.kind = Owner::Contained;  // set by the caller for the top level
    return pa;
}

// Deep copy; every array of the copy is one allocation. NULL when memory
// runs out part way, with nothing of the copy left behind.
mxArray* duplicateTree(const mxArray* in) {
    mxArray* pa = copyNode(in);
    if (pa == nullptr) return nullptr;
    for (std::size_t k = 0; k < in->slots.size(); ++k) {
        if (in->slots[k] == nullptr || !isLive(in->slots[k])) continue;
        mxArray* child = duplicateTree(in->slots[k]);
        if (child == nullptr) {
            destroyTree(pa);
            return nullptr;
        }
        child->parent = pa;
        pa->slots[k] = child;
    }
    return pa;
}

bool isText(const mxArray* pa) {
    return pa != nullptr && pa->cls == mxCHAR_CLASS;
}

void* allocMemory(std::size_t bytes, bool zero) {
    if (bytes == 0) bytes = 1;  // a unique block even for zero bytes
    if (allocationRefused()) outOfMemory();
    void* p = zero ? std::calloc(1, bytes) : std::malloc(bytes);
    if (p == nullptr) outOfMemory();
    State& s = state();
    Ownership o = freshOwner();
    try {
        s.memory[p] = o;
        if (o.kind == Owner::Temporary) s.scopes[o.depth - 1].memory.insert(p);
    } catch (const std::bad_alloc&) {
        s.memory.erase(p);
        std::free(p);
        outOfMemory();
    }
    return p;
}

template <typename T>
double firstAs(const void* data) {
    T v;
    std::memcpy(&v, data, sizeof v);
    return static_cast<double>(v);
}

// Closes the innermost scope: keeps `keep`, reclaims the rest.
void closeInnermost(mxArray* const* keep, int nkeep) {
    State& s = state();
    unsigned depth = static_cast<unsigned>(s.scopes.size());
    Ownership enclosing;  // host-owned when no scope encloses
    if (depth > 1) {
        enclosing.kind = Owner::Temporary;
        enclosing.depth = depth - 1;
    }
    for (int k = 0; k < nkeep && keep != nullptr; ++k) {
        mxArray* pa = keep[k];
        if (!isLive(pa)) continue;
        if (pa->owner.kind == Owner::Temporary && pa->owner.depth == depth) setTopOwner(pa, enclosing);
    }
    Scope& scope = s.scopes.back();
    std::vector<mxArray*> arrays(scope.arrays.begin(), scope.arrays.end());
    for (mxArray* pa : arrays)
        if (isLive(pa) && pa->owner.kind == Owner::Temporary && pa->owner.depth == depth) destroyTree(pa);
    std::vector<void*> memory(scope.memory.begin(), scope.memory.end());
    for (void* p : memory) mxFree(p);
    s.scopes.pop_back();
}

}  // namespace

extern "C" {

// --- creation ----------------------------------------------------------------

mxArray* mxCreateDoubleMatrix(mwSize m, mwSize n, mxComplexity flag) {
    mwSize dims[2] = {m, n};
    return makeArray(mxDOUBLE_CLASS, flag == mxCOMPLEX, 2, dims);
}

mxArray* mxCreateDoubleScalar(double value) {
    mxArray* pa = mxCreateDoubleMatrix(1, 1, mxREAL);
    *static_cast<double*>(pa->re) = value;
    return pa;
}

mxArray* mxCreateNumericArray(mwSize ndim, const mwSize* dims, mxClassID classid, mxComplexity flag) {
    if (!isNumericClass(classid) && classid != mxLOGICAL_CLASS && classid != mxCHAR_CLASS) return nullptr;
    return makeArray(classid, flag == mxCOMPLEX, ndim, dims);
}

mxArray* mxCreateNumericMatrix(mwSize m, mwSize n, mxClassID classid, mxComplexity flag) {
    mwSize dims[2] = {m, n};
    return mxCreateNumericArray(2, dims, classid, flag);
}

mxArray* mxCreateLogicalScalar(mxLogical value) {
    mxArray* pa = mxCreateLogicalMatrix(1, 1);
    *static_cast<mxLogical*>(pa->re) = value;
    return pa;
}

mxArray* mxCreateLogicalMatrix(mwSize m, mwSize n) {
    mwSize dims[2] = {m, n};
    return makeArray(mxLOGICAL_CLASS, false, 2, dims);
}

mxArray* mxCreateString(const char* str) {
    if (str == nullptr) return nullptr;
    std::size_t len = std::strlen(str);
    mwSize dims[2] = {1, len};
    mxArray* pa = makeArray(mxCHAR_CLASS, false, 2, dims);
    mxChar* c = static_cast<mxChar*>(pa->re);
    for (std::size_t k = 0; k < len; ++k) c[k] = static_cast<mxChar>(static_cast<unsigned char>(str[k]));
    return pa;
}

mxArray* mxCreateCharArray(mwSize ndim, const mwSize* dims) {
    return makeArray(mxCHAR_CLASS, false, ndim, dims);
}

mxArray* mxCreateStructMatrix(mwSize m, mwSize n, int nfields, const char** fieldnames) {
    mwSize dims[2] = {m, n};
    return makeArray(mxSTRUCT_CLASS, false, 2, dims, nfields, fieldnames);
}

mxArray* mxCreateStructArray(mwSize ndim, const mwSize* dims, int nfields, const char** fieldnames) {
    return makeArray(mxSTRUCT_CLASS, false, ndim, dims, nfields, fieldnames);
}

mxArray* mxCreateCellMatrix(mwSize m, mwSize n) {
    mwSize dims[2] = {m, n};
    return makeArray(mxCELL_CLASS, false, 2, dims);
}

void mxDestroyArray(mxArray* pa) {
    if (!isLive(pa)) return;  // NULL, already destroyed or not ours
    detachFromParent(pa);
    destroyTree(pa);
}

mxArray* mxDuplicateArray(const mxArray* in) {
    if (!isLive(in)) return nullptr;
    mxArray* pa = duplicateTree(in);
    if (pa == nullptr) outOfMemory();
    pa->owner = Ownership{};
    try {
        setTopOwner(pa, freshOwner());
    } catch (const std::bad_alloc&) {
        destroyTree(pa);
        outOfMemory();
    }
    return pa;
}

// --- shape and class ------------------------------------------------------------

mxClassID mxGetClassID(const mxArray* pa) {
    return pa != nullptr ? pa->cls : mxUNKNOWN_CLASS;
}

const char* mxGetClassName(const mxArray* pa) {
    switch (mxGetClassID(pa)) {
        case mxCELL_CLASS: return "cell";
        case mxSTRUCT_CLASS: return "struct";
        case mxLOGICAL_CLASS: return "logical";
        case mxCHAR_CLASS: return "char";
        case mxVOID_CLASS: return "void";
        case mxDOUBLE_CLASS: return "double";
        case mxSINGLE_CLASS: return "single";
        case mxINT8_CLASS: return "int8";
        case mxUINT8_CLASS: return "uint8";
        case mxINT16_CLASS: return "int16";
        case mxUINT16_CLASS: return "uint16";
        case mxINT32_CLASS: return "int32";
        case mxUINT32_CLASS: return "uint32";
        case mxINT64_CLASS: return "int64";
        case mxUINT64_CLASS: return "uint64";
        case mxFUNCTION_CLASS: return "function_handle";
        case mxOPAQUE_CLASS: return "opaque";
        case mxOBJECT_CLASS: return "object";
        default: return "unknown";
    }
}

mwSize mxGetM(const mxArray* pa) {
    return pa != nullptr ? pa->dims[0] : 0;
}

mwSize mxGetN(const mxArray* pa) {
    if (pa == nullptr) return 0;
    mwSize n = 1;
    for (std::size_t k = 1; k < pa->dims.size(); ++k) n *= pa->dims[k];
    return n;
}

mwSize mxGetNumberOfDimensions(const mxArray* pa) {
    return pa != nullptr ? pa->dims.size() : 0;
}

const mwSize* mxGetDimensions(const mxArray* pa) {
    return pa != nullptr ? pa->dims.data() : nullptr;
}

mwSize mxGetNumberOfElements(const mxArray* pa) {
    return pa != nullptr ? pa->numel : 0;
}

std::size_t mxGetElementSize(const mxArray* pa) {
    return pa != nullptr ? pa->elemSize : 0;
}

bool mxIsEmpty(const mxArray* pa) {
    return pa != nullptr && pa->numel == 0;
}

bool mxIsNumeric(const mxArray* pa) {
    return pa != nullptr && isNumericClass(pa->cls);
}

bool mxIsComplex(const mxArray* pa) {
    return pa != nullptr && pa->complex;
}

bool mxIsDouble(const mxArray* pa) {
    return mxGetClassID(pa) == mxDOUBLE_CLASS;
}

bool mxIsChar(const mxArray* pa) {
    return mxGetClassID(pa) == mxCHAR_CLASS;
}

bool mxIsLogical(const mxArray* pa) {
    return mxGetClassID(pa) == mxLOGICAL_CLASS;
}

bool mxIsStruct(const mxArray* pa) {
    return mxGetClassID(pa) == mxSTRUCT_CLASS;
}

bool mxIsCell(const mxArray* pa) {
    return mxGetClassID(pa) == mxCELL_CLASS;
}

bool mxIsClass(const mxArray* pa, const char* name) {
    return pa != nullptr && name != nullptr && std::strcmp(mxGetClassName(pa), name) == 0;
}

// --- data ---------------------------------------------------------------------

double* mxGetPr(const mxArray* pa) {
    return mxIsDouble(pa) ? static_cast<double*>(pa->re) : nullptr;
}

double* mxGetPi(const mxArray* pa) {
    return mxIsDouble(pa) ? static_cast<double*>(pa->im) : nullptr;
}

void* mxGetData(const mxArray* pa) {
    return pa != nullptr ? pa->re : nullptr;
}

void* mxGetImagData(const mxArray* pa) {
    return pa != nullptr ? pa->im : nullptr;
}

mxLogical* mxGetLogicals(const mxArray* pa) {
    return mxIsLogical(pa) ? static_cast<mxLogical*>(pa->re) : nullptr;
}

mxChar* mxGetChars(const mxArray* pa) {
    return mxIsChar(pa) ? static_cast<mxChar*>(pa->re) : nullptr;
}

double mxGetScalar(const mxArray* pa) {
    if (pa == nullptr || pa->re == nullptr || pa->numel == 0) return 0.0;
    const void* d = pa->re;
    switch (pa->cls) {
        case mxDOUBLE_CLASS: return firstAs<double>(d);
        case mxSINGLE_CLASS: return firstAs<float>(d);
        case mxINT8_CLASS: return firstAs<std::int8_t>(d);
        case mxUINT8_CLASS: return firstAs<std::uint8_t>(d);
        case mxINT16_CLASS: return firstAs<std::int16_t>(d);
        case mxUINT16_CLASS: return firstAs<std::uint16_t>(d);
        case mxINT32_CLASS: return firstAs<std::int32_t>(d);
        case mxUINT32_CLASS: return firstAs<std::uint32_t>(d);
        case mxINT64_CLASS: return firstAs<std::int64_t>(d);
        case mxUINT64_CLASS: return firstAs<std::uint64_t>(d);
        case mxLOGICAL_CLASS: return *static_cast<const unsigned char*>(d) != 0 ? 1.0 : 0.0;
        case mxCHAR_CLASS: return firstAs<mxChar>(d);
        default: return 0.0;
    }
}

// --- text -----------------------------------------------------------------------

int mxGetString(const mxArray* pa, char* buf, mwSize buflen) {
    if (buf == nullptr || buflen == 0) return 1;
    if (!isText(pa)) {
        buf[0] = '\0';
        return 1;
    }
    const mxChar* c = static_cast<const mxChar*>(pa->re);
    mwSize n = pa->numel < buflen - 1 ? pa->numel : buflen - 1;
    for (mwSize k = 0; k < n; ++k) buf[k] = static_cast<char>(c[k]);
    buf[n] = '\0';
    return n == pa->numel ? 0 : 1;
}

char* mxArrayToString(const mxArray* pa) {
    if (!isText(pa)) return nullptr;
    char* s = static_cast<char*>(mxCalloc(pa->numel + 1, 1));
    const mxChar* c = static_cast<const mxChar*>(pa->re);
    for (mwSize k = 0; k < pa->numel; ++k) s[k] = static_cast<char>(c[k]);
    return s;
}

// --- struct and cell -------------------------------------------------------------

int mxGetNumberOfFields(const mxArray* pa) {
    return mxIsStruct(pa) ? static_cast<int>(pa->fields.size()) : 0;
}

const char* mxGetFieldNameByNumber(const mxArray* pa, int n) {
    if (!mxIsStruct(pa) || n < 0 || static_cast<std::size_t>(n) >= pa->fields.size()) return nullptr;
    return pa->fields[static_cast<std::size_t>(n)].c_str();
}

int mxGetFieldNumber(const mxArray* pa, const char* name) {
    if (!mxIsStruct(pa) || name == nullptr) return -1;
    for (std::size_t f = 0; f < pa->fields.size(); ++f)
        if (pa->fields[f] == name) return static_cast<int>(f);
    return -1;
}

int mxAddField(mxArray* pa, const char* name) {
    if (!mxIsStruct(pa) || name == nullptr || name[0] == '\0' || mxGetFieldNumber(pa, name) >= 0) return -1;
    std::size_t oldN = pa->fields.size();
    if (pa->numel > std::numeric_limits<mwSize>::max() / (oldN + 1)) outOfMemory();
    std::vector<mxArray*> slots;
    std::string field;
    try {
        // Everything that allocates comes first, so the array is changed
        // only once the new field can be had.
        slots.assign(pa->numel * (oldN + 1), nullptr);
        field = name;
        pa->fields.reserve(oldN + 1);
    } catch (const std::exception&) {  // bad_alloc or length_error
        outOfMemory();
    }
    for (mwSize i = 0; i < pa->numel; ++i)
        for (std::size_t f = 0; f < oldN; ++f) slots[i * (oldN + 1) + f] = pa->slots[i * oldN + f];
    pa->slots.swap(slots);
    pa->fields.push_back(std::move(field));
    return static_cast<int>(oldN);
}

mxArray* mxGetFieldByNumber(const mxArray* pa, mwIndex i, int n) {
    if (!mxIsStruct(pa) || i >= pa->numel || n < 0 || static_cast<std::size_t>(n) >= pa->fields.size())
        return nullptr;
    return pa->slots[i * pa->fields.size() + static_cast<std::size_t>(n)];
}

mxArray* mxGetField(const mxArray* pa, mwIndex i, const char* name) {
    return mxGetFieldByNumber(pa, i, mxGetFieldNumber(pa, name));
}

void mxSetFieldByNumber(mxArray* pa, mwIndex i, int n, mxArray* value) {
    if (!mxIsStruct(pa) || i >= pa->numel || n < 0 || static_cast<std::size_t>(n) >= pa->fields.size()) return;
    storeSlot(pa, i * pa->fields.size() + static_cast<std::size_t>(n), value);
}

void mxSetField(mxArray* pa, mwIndex i, const char* name, mxArray* value) {
    mxSetFieldByNumber(pa, i, mxGetFieldNumber(pa, name), value);
}

mxArray* mxGetCell(const mxArray* pa, mwIndex i) {
    if (!mxIsCell(pa) || i >= pa->numel) return nullptr;
    return pa->slots[i];
}

void mxSetCell(mxArray* pa, mwIndex i, mxArray* value) {
    if (!mxIsCell(pa) || i >= pa->numel) return;
    storeSlot(pa, i, value);
}

// --- memory -----------------------------------------------------------------------

void* mxCalloc(mwSize n, mwSize size) {
    if (size != 0 && n > std::numeric_limits<mwSize>::max() / size) outOfMemory();
    return allocMemory(n * size, true);
}

void* mxMalloc(mwSize n) {
    return allocMemory(n, false);
}

void mxFree(void* ptr) {
    if (ptr == nullptr) return;
    State& s = state();
    auto it = s.memory.find(ptr);
    if (it == s.memory.end()) return;  // not ours, or freed already
    if (it->second.kind == Owner::Temporary && it->second.depth >= 1 && it->second.depth <= s.scopes.size())
        s.scopes[it->second.depth - 1].memory.erase(ptr);
    s.memory.erase(it);
    std::free(ptr);
}

// --- versioned entry points ------------------------------------------------------------

mxArray* mxCreateDoubleMatrix_730(mwSize m, mwSize n, mxComplexity flag) {
    return mxCreateDoubleMatrix(m, n, flag);
}
mxArray* mxCreateNumericArray_730(mwSize ndim, const mwSize* dims, mxClassID classid, mxComplexity flag) {
    return mxCreateNumericArray(ndim, dims, classid, flag);
}
mxArray* mxCreateNumericMatrix_730(mwSize m, mwSize n, mxClassID classid, mxComplexity flag) {
    return mxCreateNumericMatrix(m, n, classid, flag);
}
mxArray* mxCreateStructMatrix_730(mwSize m, mwSize n, int nfields, const char** fieldnames) {
    return mxCreateStructMatrix(m, n, nfields, fieldnames);
}
mxArray* mxCreateCellMatrix_730(mwSize m, mwSize n) {
    return mxCreateCellMatrix(m, n);
}
mxArray* mxCreateCharArray_730(mwSize ndim, const mwSize* dims) {
    return mxCreateCharArray(ndim, dims);
}
int mxGetString_700(const mxArray* pa, char* buf, mwSize buflen) {
    return mxGetString(pa, buf, buflen);
}
int mxGetString_730(const mxArray* pa, char* buf, mwSize buflen) {
    return mxGetString(pa, buf, buflen);
}
mxArray* mxGetField_700(const mxArray* pa, mwIndex i, const char* name) {
    return mxGetField(pa, i, name);
}
mxArray* mxGetField_730(const mxArray* pa, mwIndex i, const char* name) {
    return mxGetField(pa, i, name);
}
void mxSetField_700(mxArray* pa, mwIndex i, const char* name, mxArray* value) {
    mxSetField(pa, i, name, value);
}
void mxSetField_730(mxArray* pa, mwIndex i, const char* name, mxArray* value) {
    mxSetField(pa, i, name, value);
}
mxArray* mxGetCell_700(const mxArray* pa, mwIndex i) {
    return mxGetCell(pa, i);
}
mxArray* mxGetCell_730(const mxArray* pa, mwIndex i) {
    return mxGetCell(pa, i);
}
void mxSetCell_730(mxArray* pa, mwIndex i, mxArray* value) {
    mxSetCell(pa, i, value);
}

// --- call scopes --------------------------------------------------------------------------

unsigned mxScopeOpen(void) {
    State& s = state();
    s.scopes.emplace_back();
    return static_cast<unsigned>(s.scopes.size());
}

void mxScopeClose(unsigned depth, mxArray* const* keep, int nkeep) {
    State& s = state();
    if (depth == 0 || depth > s.scopes.size()) return;  // not open: nothing to close
    // Scopes left open inside this one (an entry that never closed its own)
    // are reclaimed first, keeping nothing.
    while (s.scopes.size() > depth) closeInnermost(nullptr, 0);
    closeInnermost(keep, nkeep);
}

unsigned mxScopeDepth(void) {
    return static_cast<unsigned>(state().scopes.size());
}

void mxScopeMakeArrayPersistent(mxArray* pa) {
    if (!isLive(pa) || pa->owner.kind == Owner::Contained) return;
    Ownership o;
    o.kind = Owner::Persistent;
    setTopOwner(pa, o);
}

void mxScopeMakeMemoryPersistent(void* ptr) {
    State& s = state();
    auto it = s.memory.find(ptr);
    if (it == s.memory.end()) return;
    if (it->second.kind == Owner::Temporary && it->second.depth >= 1 && it->second.depth <= s.scopes.size())
        s.scopes[it->second.depth - 1].memory.erase(ptr);
    it->second.kind = Owner::Persistent;
    it->second.depth = 0;
}

std::size_t mxLiveArrayCount(void) {
    return state().arrays.size();
}

std::size_t mxLiveMemoryCount(void) {
    return state().memory.size();
}

bool mxIsLiveArray(const mxArray* pa) {
    return isLive(pa);
}

void mxSetAllocationFailureHandler(mxAllocationFailureHandler handler) {
    state().failureHandler = handler;
}

unsigned mxFailNthAllocation(unsigned n) {
    const unsigned left = state().failCountdown;
    state().failCountdown = n;
    return left;
}

}  // extern "C"
