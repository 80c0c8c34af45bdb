#pragma once

#include <utility>

// A window created into its global instance for one scope: the rest of the terminal reaches it
// through the global while it runs, and finds the global empty before the window is destroyed.
template <class Window>
class ScopedInstance {
public:
    template <class... Args>
    explicit ScopedInstance(Window *&instance, Args &&...args)
        : m_instance(instance) {
        m_instance = new Window(std::forward<Args>(args)...);
    }
    ~ScopedInstance() {
        Window *window = m_instance;
        m_instance = nullptr;
        delete window;
    }
    ScopedInstance(const ScopedInstance &) = delete;
    ScopedInstance &operator=(const ScopedInstance &) = delete;

    Window *operator->() const { return m_instance; }

private:
    Window *&m_instance;
};
