#pragma once

#include <string>

namespace tamsel {

// A shared library opened at run time and kept for the life of the process:
// a program that does not need it starts without loading it and all it pulls in.
class SharedLibrary {
public:
    // Opens `soname`; Loaded() tells whether that worked, Error() why not.
    explicit SharedLibrary(const char* soname);
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    [[nodiscard]] bool Loaded() const noexcept { return m_Handle != nullptr; }
    [[nodiscard]] const std::string& Error() const noexcept { return m_Error; }

    // Sets `function` to the library's function `name`; false when it has none.
    template <typename Function>
    bool Bind(Function*& function, const char* name)
    {
        function = reinterpret_cast<Function*>(Find(name));
        return function != nullptr;
    }

private:
    [[nodiscard]] void* Find(const char* name);

    void* m_Handle = nullptr;
    std::string m_Error;
};

// The table of functions `bind` fills from library `soname`, opened and bound
// on the first call for the life of the process; nullptr when the library or
// one of the functions is missing (`bind` then returns false). One library a
// table type.
template <typename Table>
[[nodiscard]] const Table* BoundOnce(const char* soname, bool (*bind)(SharedLibrary&, Table&))
{
    struct Bound {
        Bound(const char* soname, bool (*bind)(SharedLibrary&, Table&)) : library(soname)
        {
            ok = library.Loaded() && bind(library, functions);
        }
        SharedLibrary library;
        Table functions;
        bool ok = false;
    };
    static const Bound bound(soname, bind);
    return bound.ok ? &bound.functions : nullptr;
}

}  // namespace tamsel
