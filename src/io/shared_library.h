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

}  // namespace tamsel
