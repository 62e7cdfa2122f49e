// The MATLAB functions a plug-in calls by name, as a normal run answers
// them, with what they showed or printed kept for tests.
#include <cstring>
#include <string>
#include <vector>

#include "emuhost/emulated_host.h"

namespace emuhost {

namespace {

// One list serves the whole process and keeps growing until clearDialogs, so a test that counts
// dialogs has to clear it first.
std::vector<Dialog>& dialogList() {
    static std::vector<Dialog> list;
    return list;
}

std::string& printed() {
    static std::string text;
    return text;
}

// A missing or non-char argument gives "", which callers cannot tell from empty text.
// mxArrayToString returns a new buffer that has to go back through mxFree.
std::string textOf(const mxArray* a) {
    if (!a || !mxIsChar(a)) return "";
    char* chars = mxArrayToString(a);
    std::string text = chars ? chars : "";
    mxFree(chars);
    return text;
}

// Leaves the calling function by an exception, so the code after a check can rely on the check
// having passed.
[[noreturn]] void fail(const std::string& text) { throw mexplat::MatlabError(text); }

// What MATLAB's fprintf writes for a format given without data: escapes
// are turned into their characters, "%%" into '%', and output stops at the
// first conversion, which has no data to convert.
std::string formatWithoutData(const std::string& format) {
    // For the format 50%%\n%d left the result is "50%" and a newline: the pair becomes one '%',
    // the escape one character, and %d ends the output before " left". A single '%' at the very
    // end stops it as well.
    std::string out;
    for (std::size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        if (c == '%') {
            if (i + 1 < format.size() && format[i + 1] == '%') {
                out += '%';
                ++i;
                continue;
            }
            break;
        }
        // A backslash in last place has nothing to escape and is copied as it is. An unknown
        // escape keeps both characters, so \q stays \q.
        if (c == '\\' && i + 1 < format.size()) {
            const char e = format[++i];
            switch (e) {
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case 'a': out += '\a'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'v': out += '\v'; break;
            case '\\': out += '\\'; break;
            default: out += '\\'; out += e; break;
            }
            continue;
        }
        out += c;
    }
    return out;
}

void hostFprintf(int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[]) {
    if (nrhs < 1) fail("Not enough input arguments.");
    // fprintf(format) writes to the command window as fprintf(1, format) does.
    const mxArray* format = nrhs >= 2 && !mxIsChar(prhs[0]) ? prhs[1] : prhs[0];
    // fprintf(1) alone fails here, since its only argument is then taken as the format. The file
    // id is not looked at, so text for any id joins the same record.
    if (!mxIsChar(format)) fail("Invalid format.");
    const std::string text = formatWithoutData(textOf(format));
    printed() += text;
    // Counts characters after the escapes are resolved: the four-character format ab\n gives 3.
    if (nlhs >= 1) plhs[0] = mxCreateDoubleScalar(static_cast<double>(text.size()));
}

void hostLasterr(int, mxArray* plhs[], int, mxArray*[]) { plhs[0] = mxCreateString(mexhost::lastError().c_str()); }

// Here n counts elements, not bytes. 64-bit integers beyond 2^53 may lose their lowest digits in a
// double.
template <typename T>
void widen(const void* from, double* to, std::size_t n) {
    const T* source = static_cast<const T*>(from);
    for (std::size_t i = 0; i < n; ++i) to[i] = static_cast<double>(source[i]);
}

// Converts n elements of a numeric, logical or char buffer of class id.
void toDouble(mxClassID id, const void* from, double* to, std::size_t n) {
    // An unlisted class leaves the destination as it was; hostDouble turns away arrays that are
    // not numeric, logical or char before it gets here.
    switch (id) {
    case mxDOUBLE_CLASS: widen<double>(from, to, n); break;
    case mxSINGLE_CLASS: widen<float>(from, to, n); break;
    case mxINT8_CLASS: widen<std::int8_t>(from, to, n); break;
    case mxUINT8_CLASS: widen<std::uint8_t>(from, to, n); break;
    case mxINT16_CLASS: widen<std::int16_t>(from, to, n); break;
    case mxUINT16_CLASS: widen<std::uint16_t>(from, to, n); break;
    case mxINT32_CLASS: widen<std::int32_t>(from, to, n); break;
    case mxUINT32_CLASS: widen<std::uint32_t>(from, to, n); break;
    case mxINT64_CLASS: widen<std::int64_t>(from, to, n); break;
    case mxUINT64_CLASS: widen<std::uint64_t>(from, to, n); break;
    case mxLOGICAL_CLASS: widen<mxLogical>(from, to, n); break;
    case mxCHAR_CLASS: widen<mxChar>(from, to, n); break;
    default: break;
    }
}

void hostDouble(int, mxArray* plhs[], int nrhs, mxArray* prhs[]) {
    if (nrhs < 1 || !prhs[0]) fail("Not enough input arguments.");
    const mxArray* x = prhs[0];
    const mxClassID id = mxGetClassID(x);
    if (!mxIsNumeric(x) && !mxIsLogical(x) && !mxIsChar(x))
        fail(std::string("Conversion to double from ") + mxGetClassName(x) + " is not possible.");
    const bool complex = mxIsComplex(x);
    mxArray* y = mxCreateNumericArray(mxGetNumberOfDimensions(x), mxGetDimensions(x), mxDOUBLE_CLASS,
                                      complex ? mxCOMPLEX : mxREAL);
    const std::size_t n = mxGetNumberOfElements(x);
    toDouble(id, mxGetData(x), mxGetPr(y), n);
    // Both parts of a complex array share one class, so the same id serves again. The result has
    // an imaginary buffer only in this case.
    if (complex) toDouble(id, mxGetImagData(x), mxGetPi(y), n);
    plhs[0] = y;
}

// Missing arguments are no error here: their fields stay empty and the dialog is still recorded.
void hostErrordlg(int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[]) {
    Dialog dialog;
    if (nrhs >= 1) dialog.message = textOf(prhs[0]);
    if (nrhs >= 2) dialog.title = textOf(prhs[1]);
    if (nrhs >= 3) dialog.mode = textOf(prhs[2]);
    dialogList().push_back(std::move(dialog));
    if (nlhs >= 1) plhs[0] = mxCreateDoubleScalar(1.0);  // the dialog's handle
}

void hostNothing(int, mxArray*[], int, mxArray*[]) {}

void hostSfprivate(int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[]) {
    const std::string command = nrhs >= 1 ? textOf(prhs[0]) : "";
    if (command != "get_machine_and_chart_file_number")
        fail("sfprivate: unknown command '" + command + "'.");
    if (nrhs < 2 || !prhs[1]) fail("Not enough input arguments.");
    const double identifier = mxGetScalar(prhs[1]);
    // The identifier is the double that genericFunction writes for code 21. It must come back
    // unchanged, as the lookup needs an exact match, and the block must still exist.
    Block* block = Block::byIdentifier(identifier);
    if (!block) fail("sfprivate: no block has the identifier " + std::to_string(identifier) + ".");
    plhs[0] = mxCreateString(block->options().machineName.c_str());
    if (nlhs >= 2) plhs[1] = mxCreateDoubleScalar(block->options().chartFileNumber);
}

}  // namespace

// Calling this again puts the defaults back over a test's replacements, so tests register theirs
// afterwards.
void installDefaultHostFunctions() {
    mexhost::registerFunction("sfprivate", hostSfprivate);
    mexhost::registerFunction("sf", hostNothing);
    mexhost::registerFunction("errordlg", hostErrordlg);
    mexhost::registerFunction("lasterr", hostLasterr);
    mexhost::registerFunction("fprintf", hostFprintf);
    mexhost::registerFunction("drawnow", hostNothing);
    mexhost::registerFunction("double", hostDouble);
}

// Returns a copy, so a result taken earlier survives clearDialogs.
std::vector<Dialog> dialogs() { return dialogList(); }
void clearDialogs() { dialogList().clear(); }
std::string printedText() { return printed(); }
void clearPrintedText() { printed().clear(); }

}  // namespace emuhost
