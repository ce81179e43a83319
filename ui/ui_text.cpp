// Lookup and formatting of UI texts. The formatter is our own rather than the
// C library's: the C libraries differ in what they do on overflow (some leave
// the buffer unterminated) and in what "%s" means for wide strings, and a
// C-style argument list cannot protect a translation against the wrong
// argument. Output matches printf for the directives the tables use.
#include "ui/ui_text.h"

#include <algorithm>
#include <atomic>
#include <climits>

#include "common/utf.h"

namespace imagotwin {

namespace {

// The language index that UiText reads; relaxed atomic loads and stores make a read or write from
// any thread well defined, but order nothing else.
std::atomic<int> g_language{kEnglish};

const UiChar kEmpty[] = {0};
// Shown in place of a null UiChar pointer argument, matching the "(null)" the UTF-8 constructor
// gives for a null char pointer.
const UiChar kNull[] = {'(', 'n', 'u', 'l', 'l', ')', 0};

// One parsed directive.
struct Directive {
    bool left = false, plus = false, space = false, alt = false, zero = false;
    // -1 means no width was written; a '*' or digits make it 0 or more.
    int width = -1;
    // -1 means no precision; a '.' with no digits makes it 0, which differs from none for numbers.
    int precision = -1;
    enum class Len { None, Hh, H, L, Ll, Z, J, T } len = Len::None;
    UiChar conv = 0;
};

// Takes the arguments in order, one for each directive and one for each '*', and never reuses one;
// out_ grows up to kLimit units and everything past that is dropped.
class Formatter {
public:
    explicit Formatter(std::span<const FormatArg> args) : next_(args.data()), end_(args.data() + args.size()) {}

    // A '%' that parse rejects is copied from the '%' up to where parsing stopped, and the rest
    // follows as plain text: "%q" gives "%q", and a lone "%" at the end gives "%". Arguments
    // already taken by a '*' stay consumed.
    UiString run(UiStringView fmt) {
        size_t i = 0;
        while (i < fmt.size() && !full()) {
            UiChar c = fmt[i];
            if (c != '%') {
                put(c);
                ++i;
                continue;
            }
            size_t start = i++;
            Directive directive;
            if (!parse(fmt, i, directive)) {
                // Not a directive: show it as written.
                for (size_t k = start; k < i && k < fmt.size(); ++k) put(fmt[k]);
                continue;
            }
            emit(directive);
        }
        return std::move(out_);
    }

private:
    // The result holds at most kFormatBufferUnits - 1 units, so it fits a buffer of
    // kFormatBufferUnits together with a terminator.
    static constexpr size_t kLimit = kFormatBufferUnits - 1;

    bool full() const { return out_.size() >= kLimit; }
    void put(UiChar c) {
        if (!full()) out_.push_back(c);
    }

    // Returns nullptr once the list is used up, so a missing argument prints nothing and a missing
    // '*' reads as 0.
    const FormatArg* take() { return next_ == end_ ? nullptr : next_++; }

    int takeInt() {
        const FormatArg* a = take();
        // A text argument for '*' counts as 0; a number is clamped, so 5000000000 becomes INT_MAX.
        if (!a || a->kind() == FormatArg::Kind::Text) return 0;
        int64_t v = a->asSigned();
        return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX));
    }

    static bool digit(UiChar c) { return c >= '0' && c <= '9'; }

    // On entry i is just past the '%'; on success it is just past the conversion letter. Flags may
    // repeat in any order, and written widths and precisions are capped at 100000.
    bool parse(UiStringView fmt, size_t& i, Directive& directive) {
        for (; i < fmt.size(); ++i) {
            UiChar c = fmt[i];
            if (c == '-') directive.left = true;
            else if (c == '+') directive.plus = true;
            else if (c == ' ') directive.space = true;
            else if (c == '#') directive.alt = true;
            else if (c == '0') directive.zero = true;
            else break;
        }
        if (i < fmt.size() && fmt[i] == '*') {
            int w = takeInt();
            // As in printf, a negative '*' width left-justifies by its magnitude; INT_MIN has no
            // positive int, so it becomes INT_MAX.
            if (w < 0) {
                directive.left = true;
                w = w == INT_MIN ? INT_MAX : -w;
            }
            directive.width = w;
            ++i;
        } else {
            while (i < fmt.size() && digit(fmt[i])) {
                // The max with 0 turns the initial -1 into 0 before the first digit: "%12d" goes
                // -1, 1, 12. A leading '0' was already taken as a flag.
                directive.width = std::min(std::max(directive.width, 0) * 10 + (fmt[i] - '0'), 100000);
                ++i;
            }
        }
        if (i < fmt.size() && fmt[i] == '.') {
            ++i;
            directive.precision = 0;
            if (i < fmt.size() && fmt[i] == '*') {
                int p = takeInt();
                // A negative '*' precision counts as none, as printf treats it.
                directive.precision = p < 0 ? -1 : p;
                ++i;
            } else {
                while (i < fmt.size() && digit(fmt[i])) {
                    directive.precision = std::min(directive.precision * 10 + (fmt[i] - '0'), 100000);
                    ++i;
                }
            }
        }
        // Returns 0 past the end, so a lookahead never reads outside fmt and 0 matches no case
        // below.
        auto at = [&](size_t k) -> UiChar { return k < fmt.size() ? fmt[k] : UiChar(0); };
        if (at(i) == 'h' && at(i + 1) == 'h') directive.len = Directive::Len::Hh, i += 2;
        else if (at(i) == 'h') directive.len = Directive::Len::H, ++i;
        else if (at(i) == 'l' && at(i + 1) == 'l') directive.len = Directive::Len::Ll, i += 2;
        else if (at(i) == 'l') directive.len = Directive::Len::L, ++i;
        else if (at(i) == 'z') directive.len = Directive::Len::Z, ++i;
        else if (at(i) == 'j') directive.len = Directive::Len::J, ++i;
        else if (at(i) == 't') directive.len = Directive::Len::T, ++i;
        UiChar conv = at(i);
        switch (conv) {
        // Any other letter, f or p for example, leaves the directive to be printed literally.
        case 'd': case 'i': case 'u': case 'x': case 'X': case 'o': case 'c': case 's': case '%':
            directive.conv = conv;
            ++i;
            return true;
        default:
            return false;
        }
    }

    // Casts to the C type the length modifier names, as printf reads it.
    static int64_t castSigned(int64_t v, Directive::Len len) {
        switch (len) {
        // Truncates as C does on common platforms, e.g. 300 with "hh" gives 44. The default case
        // covers Ll and J.
        case Directive::Len::Hh: return static_cast<signed char>(v);
        case Directive::Len::H: return static_cast<short>(v);
        case Directive::Len::None: return static_cast<int>(v);
        case Directive::Len::L: return static_cast<long>(v);
        case Directive::Len::Z: return static_cast<std::make_signed_t<size_t>>(v);
        case Directive::Len::T: return static_cast<ptrdiff_t>(v);
        default: return static_cast<long long>(v);
        }
    }
    static uint64_t castUnsigned(uint64_t v, Directive::Len len) {
        switch (len) {
        // 65537 with "h" gives 1.
        case Directive::Len::Hh: return static_cast<unsigned char>(v);
        case Directive::Len::H: return static_cast<unsigned short>(v);
        case Directive::Len::None: return static_cast<unsigned int>(v);
        case Directive::Len::L: return static_cast<unsigned long>(v);
        case Directive::Len::Z: return static_cast<size_t>(v);
        case Directive::Len::T: return static_cast<std::make_unsigned_t<ptrdiff_t>>(v);
        default: return static_cast<unsigned long long>(v);
        }
    }

    void pad(size_t n, UiChar c) {
        for (size_t k = 0; k < n && !full(); ++k) put(c);
    }

    // Order: leading spaces, sign or "0x", zero fill, precision zeros, digits, trailing spaces.
    // The '0' flag yields to '-', to a precision and to text. "%05d" of -42 has len 3 and fill 2
    // and gives "-0042".
    void field(const Directive& directive, UiStringView prefix, UiStringView zeros, UiStringView body) {
        size_t len = prefix.size() + zeros.size() + body.size();
        size_t w = directive.width > 0 ? static_cast<size_t>(directive.width) : 0;
        size_t fill = w > len ? w - len : 0;
        const bool zeroFill =
            directive.zero && directive.conv != 's' && directive.conv != 'c' && directive.precision < 0;
        if (!directive.left && !zeroFill) pad(fill, ' ');
        for (UiChar c : prefix) put(c);
        if (!directive.left && zeroFill) pad(fill, '0');
        for (UiChar c : zeros) put(c);
        for (UiChar c : body) put(c);
        if (directive.left) pad(fill, ' ');
    }

    // Precision cuts text in code units. The copy is marked 's' so that the '0' flag never
    // zero-fills text, %c included.
    void emitText(const Directive& directive, UiStringView text) {
        if (directive.precision >= 0 && static_cast<size_t>(directive.precision) < text.size())
            text = text.substr(0, static_cast<size_t>(directive.precision));
        Directive s = directive;
        s.conv = 's';
        field(s, {}, {}, text);
    }

    void emitNumber(const Directive& directive, const FormatArg& arg) {
        UiString prefix;
        uint64_t magnitude = 0;
        unsigned base = 10;
        bool upper = directive.conv == 'X';
        if (directive.conv == 'd' || directive.conv == 'i') {
            int64_t v = castSigned(arg.asSigned(), directive.len);
            if (v < 0) {
                prefix.push_back('-');
                // Subtracting in unsigned arithmetic gives the magnitude of INT64_MIN too, where
                // negating the signed value would overflow.
                magnitude = static_cast<uint64_t>(0) - static_cast<uint64_t>(v);
            } else {
                if (directive.plus) prefix.push_back('+');
                else if (directive.space) prefix.push_back(' ');
                magnitude = static_cast<uint64_t>(v);
            }
        } else {
            magnitude = castUnsigned(arg.asUnsigned(), directive.len);
            if (directive.conv == 'x' || directive.conv == 'X') base = 16;
            if (directive.conv == 'o') base = 8;
        }
        UiString digits;
        // Digits come out least significant first and are reversed below; a zero magnitude yields
        // none.
        for (uint64_t v = magnitude; v != 0; v /= base) {
            unsigned d = static_cast<unsigned>(v % base);
            digits.push_back(static_cast<UiChar>(d < 10 ? '0' + d : (upper ? 'A' : 'a') + d - 10));
        }
        std::reverse(digits.begin(), digits.end());
        // Zero prints "0" unless the precision is 0: "%.0d" of 0 prints only padding, as printf
        // does.
        if (directive.precision != 0 && digits.empty()) digits.push_back('0');
        // The "0x" prefix is for nonzero values only, so "%#x" of 0 gives "0".
        if (directive.alt && magnitude != 0 && base == 16) {
            prefix.push_back('0');
            prefix.push_back(upper ? 'X' : 'x');
        }
        // "#o" makes the first digit a 0, and so also gives "0" where "%#.0o" of 0 left no digits.
        if (directive.alt && base == 8 && (digits.empty() || digits[0] != '0')) digits.insert(digits.begin(), '0');
        UiString zeros;
        if (directive.precision > 0 && static_cast<size_t>(directive.precision) > digits.size())
            zeros.assign(static_cast<size_t>(directive.precision) - digits.size(), '0');
        field(directive, prefix, zeros, digits);
    }

    // "%%" takes no argument; when the arguments are used up the directive prints nothing.
    void emit(const Directive& directive) {
        if (directive.conv == '%') {
            put('%');
            return;
        }
        const FormatArg* arg = take();
        if (!arg) return;
        if (arg->kind() == FormatArg::Kind::Text) {
            emitText(directive, arg->text());
            return;
        }
        if (directive.conv == 's') {
            // A number for a text directive: show the number, never a pointer.
            Directive s = directive;
            // Printed as a full 64-bit decimal, without the precision that would otherwise cut a
            // text, so 5 under "%.0s" still shows "5".
            s.conv = arg->kind() == FormatArg::Kind::Signed ? 'd' : 'u';
            s.len = Directive::Len::Ll;
            s.precision = -1;
            emitNumber(s, *arg);
            return;
        }
        if (directive.conv == 'c') {
            Directive s = directive;
            // The number is cut to one UiChar. A text argument for %c went to emitText above and
            // prints whole.
            UiChar ch = static_cast<UiChar>(arg->asUnsigned());
            emitText(s, UiStringView(&ch, 1));
            return;
        }
        emitNumber(directive, *arg);
    }

    const FormatArg* next_;
    const FormatArg* end_;
    UiString out_;
};

}  // namespace

int currentUiLanguage() { return g_language.load(std::memory_order_relaxed); }

void setCurrentUiLanguage(int language) {
    // An out-of-range language is ignored and the previous one stays.
    if (language >= 0 && language < kUiLanguageCount) g_language.store(language, std::memory_order_relaxed);
}

const UiChar* UiTextIn(int language, int id) {
    // An id out of range gives an empty text, an unknown language falls back to English, and so
    // does an id past the end of a shorter language table.
    if (id < 0 || id >= kUiStringCount) return kEmpty;
    if (language < 0 || language >= kUiLanguageCount) language = kEnglish;
    const UiLanguageStrings* table = &UiStringTable[language];
    if (id >= table->count) table = &UiStringTable[kEnglish];
    return table->entries[id].text;
}

const UiChar* UiText(int id) { return UiTextIn(currentUiLanguage(), id); }

FormatArg::FormatArg(const UiChar* text) : kind_(Kind::Text), view_(text ? text : kNull) {}

// Delegates to the string_view constructor, so a null pointer prints as "(null)".
FormatArg::FormatArg(const char* utf8) : FormatArg(utf8 ? std::string_view(utf8) : std::string_view("(null)")) {}

FormatArg::FormatArg(std::string_view utf8) : kind_(Kind::Text), owned_(uiStringFromUtf8(utf8)) {}

// On Windows the native path is already wide; elsewhere its bytes are treated as UTF-8 and
// converted.
FormatArg::FormatArg(const std::filesystem::path& path) : kind_(Kind::Text) {
#ifdef _WIN32
    owned_ = path.native();
#else
    owned_ = uiStringFromUtf8(path.native());
#endif
}

UiString formatUiString(UiStringView format, std::span<const FormatArg> args) {
    return Formatter(args).run(format);
}

// Lone surrogates are replaced rather than failing, so every input gives a string.
UiString uiStringFromUtf8(std::string_view s) {
#ifdef _WIN32
    return utf8ToWide(s, LoneSurrogates::Replace);
#else
    return utf8ToUtf16(s, LoneSurrogates::Replace);
#endif
}

std::string utf8FromUiString(UiStringView s) {
#ifdef _WIN32
    return wideToUtf8(s, LoneSurrogates::Replace);
#else
    return utf16ToUtf8(s, LoneSurrogates::Replace);
#endif
}

}  // namespace imagotwin
