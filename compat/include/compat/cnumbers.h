// Numbers read and written with the C conventions ('.' as the decimal point, no grouping) whatever the
// user's locale: the file formats and texts of the library need them so.
#pragma once

namespace compat {

// strtod and strtof in the "C" locale.
double StrtodC(const char *text, char **end);
float StrtofC(const char *text, char **end);

// While it lives, the calling thread's printf and scanf family use the "C" locale; the thread's own comes
// back at its end.
class CNumbersScope {
public:
    CNumbersScope();
    ~CNumbersScope();
    CNumbersScope(const CNumbersScope &) = delete;
    CNumbersScope &operator=(const CNumbersScope &) = delete;

private:
    void *previous_;
};

} // namespace compat
