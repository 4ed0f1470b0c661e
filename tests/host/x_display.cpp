#include "x_display.h"

#include "common/run_program.h"

#include <X11/Xlib.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

TXDisplay::TXDisplay() {
    int fds[2];
    if (pipe(fds) != 0) return;
    ServerPid = fork();
    if (ServerPid == 0) {
        close(fds[0]);
        std::string fd = std::to_string(fds[1]);
        int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        dup2(devnull, 2);
        // -noreset: the server stays as it is when its last client leaves (a reset would write the display
        // number again, into a pipe nobody reads any more).
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
               "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    // Xvfb writes the display number once it is ready, then a newline in a second write. The pipe stays
    // open until that newline: closed earlier, the second write fails and the server gives up.
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    if (!number.empty()) DisplayNumber = std::atoi(number.c_str());
    // The server must also take clients: a probe that cannot connect makes the display unusable. A
    // loaded machine may take its time.
    for (int tries = 0; DisplayNumber >= 0 && Run("xdotool getdisplaygeometry 2>/dev/null").empty();
         ++tries) {
        if (tries == 300) {
            FailureText =
                "display " + Name() + " takes no clients: " + Run("xdotool getdisplaygeometry 2>&1");
            DisplayNumber = -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (number.empty()) FailureText = "Xvfb reported no display number";
}

TXDisplay::~TXDisplay() {
    if (ServerPid > 0) {
        kill(ServerPid, SIGTERM);
        waitpid(ServerPid, nullptr, 0);
    }
}

std::string TXDisplay::Run(const std::string& command) const {
    return CommandOutput("DISPLAY=" + Name() + " " + command);
}

pid_t TXDisplay::Spawn(const std::vector<std::string>& argv) const {
    pid_t pid = fork();
    if (pid == 0) {
        setenv("DISPLAY", Name().c_str(), 1);
        setenv("XDG_CONFIG_HOME", Config.Path().c_str(), 1);
        int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        dup2(devnull, 2);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    return pid;
}

unsigned long TXDisplay::FindWindow(pid_t program, int seconds) const {
    for (int tries = 0; tries < seconds * 10; ++tries) {
        std::string out =
            Run("xdotool search --onlyvisible --pid " + std::to_string(program) + " 2>/dev/null");
        if (!out.empty()) return std::strtoul(out.c_str(), nullptr, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return 0;
}

bool TXDisplay::Focus(unsigned long window, int seconds) const {
    // Without a window manager the focus is set directly; --sync waits for the server to report it.
    for (int tries = 0; tries < seconds * 10; ++tries) {
        Run("xdotool windowfocus --sync " + std::to_string(window) + " 2>/dev/null");
        if (std::strtoul(Run("xdotool getwindowfocus 2>/dev/null").c_str(), nullptr, 10) == window)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

bool TXDisplay::RequestClose(unsigned long window) const {
    // libX11 is loaded at run time: the tests link nothing of X themselves.
    void* x11 = dlopen("libX11.so.6", RTLD_NOW);
    if (!x11) return false;
    auto open = reinterpret_cast<decltype(&XOpenDisplay)>(dlsym(x11, "XOpenDisplay"));
    auto atom = reinterpret_cast<decltype(&XInternAtom)>(dlsym(x11, "XInternAtom"));
    auto send = reinterpret_cast<decltype(&XSendEvent)>(dlsym(x11, "XSendEvent"));
    auto flush = reinterpret_cast<decltype(&XFlush)>(dlsym(x11, "XFlush"));
    auto closeDisplay = reinterpret_cast<decltype(&XCloseDisplay)>(dlsym(x11, "XCloseDisplay"));
    Display* display = open ? open(Name().c_str()) : nullptr;
    if (!display) {
        dlclose(x11);
        return false;
    }
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = atom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(atom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    bool sent = send(display, window, False, NoEventMask, &event) != 0;
    flush(display);
    closeDisplay(display);
    dlclose(x11);
    return sent;
}

int WaitForExit(pid_t pid, int seconds) {
    for (int tries = 0; tries < seconds * 20; ++tries) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

TProcessGuard::~TProcessGuard() {
    if (Pid <= 0 || waitpid(Pid, nullptr, WNOHANG) != 0) return;
    kill(Pid, SIGKILL);
    waitpid(Pid, nullptr, 0);
}

namespace {

// The few Xlib functions the drop needs, loaded at run time like the close request's.
struct TXlib {
    void* Library = dlopen("libX11.so.6", RTLD_NOW);
    template <typename F>
    F* Get(const char* name) const {
        return Library ? reinterpret_cast<F*>(dlsym(Library, name)) : nullptr;
    }
    ~TXlib() {
        if (Library) dlclose(Library);
    }
};

} // namespace

bool TXDisplay::DropFile(unsigned long window, const std::string& path) const {
    TXlib x;
    auto open = x.Get<decltype(XOpenDisplay)>("XOpenDisplay");
    auto atom = x.Get<decltype(XInternAtom)>("XInternAtom");
    auto root = x.Get<decltype(XDefaultRootWindow)>("XDefaultRootWindow");
    auto create = x.Get<decltype(XCreateSimpleWindow)>("XCreateSimpleWindow");
    auto own = x.Get<decltype(XSetSelectionOwner)>("XSetSelectionOwner");
    auto send = x.Get<decltype(XSendEvent)>("XSendEvent");
    auto flush = x.Get<decltype(XFlush)>("XFlush");
    auto pending = x.Get<decltype(XPending)>("XPending");
    auto next = x.Get<decltype(XNextEvent)>("XNextEvent");
    auto change = x.Get<decltype(XChangeProperty)>("XChangeProperty");
    auto destroy = x.Get<decltype(XDestroyWindow)>("XDestroyWindow");
    auto closeDisplay = x.Get<decltype(XCloseDisplay)>("XCloseDisplay");
    if (!open || !atom || !root || !create || !own || !send || !flush || !pending || !next || !change ||
        !destroy || !closeDisplay)
        return false;
    Display* display = open(Name().c_str());
    if (!display) return false;
    Window source = create(display, root(display), 0, 0, 1, 1, 0, 0, 0);
    Atom selection = atom(display, "XdndSelection", False);
    Atom uriList = atom(display, "text/uri-list", False);
    own(display, selection, source, CurrentTime);

    auto message = [&](const char* type, long l1, long l2, long l3, long l4) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = atom(display, type, False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = long(source);
        event.xclient.data.l[1] = l1;
        event.xclient.data.l[2] = l2;
        event.xclient.data.l[3] = l3;
        event.xclient.data.l[4] = l4;
        send(display, window, False, NoEventMask, &event);
    };
    message("XdndEnter", 5L << 24, long(uriList), 0, 0); // version 5, one type
    message("XdndPosition", 0, 100L << 16 | 100, CurrentTime, long(atom(display, "XdndActionCopy", False)));
    message("XdndDrop", 0, CurrentTime, 0, 0);
    flush(display);

    // The window asks for the data, then reports that it is finished.
    std::string uri = "file://" + path + "\r\n";
    Atom finished = atom(display, "XdndFinished", False);
    bool done = false;
    for (int tries = 0; tries < 300 && !done; ++tries) {
        while (!done && pending(display) > 0) {
            XEvent event;
            next(display, &event);
            if (event.type == SelectionRequest) {
                const XSelectionRequestEvent& request = event.xselectionrequest;
                change(display, request.requestor, request.property, request.target, 8, PropModeReplace,
                       reinterpret_cast<const unsigned char*>(uri.data()), int(uri.size()));
                XEvent reply{};
                reply.xselection.type = SelectionNotify;
                reply.xselection.requestor = request.requestor;
                reply.xselection.selection = request.selection;
                reply.xselection.target = request.target;
                reply.xselection.property = request.property;
                reply.xselection.time = request.time;
                send(display, request.requestor, False, NoEventMask, &reply);
                flush(display);
            } else if (event.type == ClientMessage && event.xclient.message_type == finished) {
                done = true;
            }
        }
        if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    destroy(display, source);
    closeDisplay(display);
    return done;
}

pid_t TXDisplay::StartWindowManager() const {
    if (Run("command -v evilwm").empty()) return -1;
    // "fixed" is one of the server's built-in fonts: no font package is needed.
    pid_t manager = Spawn({"/bin/sh", "-c", "exec evilwm -fn fixed"});
    TXlib x;
    auto open = x.Get<decltype(XOpenDisplay)>("XOpenDisplay");
    auto atom = x.Get<decltype(XInternAtom)>("XInternAtom");
    auto root = x.Get<decltype(XDefaultRootWindow)>("XDefaultRootWindow");
    auto property = x.Get<decltype(XGetWindowProperty)>("XGetWindowProperty");
    auto release = x.Get<decltype(XFree)>("XFree");
    auto closeDisplay = x.Get<decltype(XCloseDisplay)>("XCloseDisplay");
    Display* display =
        open && atom && root && property && release && closeDisplay ? open(Name().c_str()) : nullptr;
    bool managed = false;
    // The manager announces itself with a supporting window on the root window.
    for (int tries = 0; display && tries < 100 && !managed; ++tries) {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, left = 0;
        unsigned char* data = nullptr;
        if (property(display, root(display), atom(display, "_NET_SUPPORTING_WM_CHECK", False), 0, 1, False,
                     AnyPropertyType, &type, &format, &items, &left, &data) == Success) {
            managed = items > 0;
            if (data) release(data);
        }
        if (!managed) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (display) closeDisplay(display);
    if (managed) return manager;
    TProcessGuard guard{manager};
    return -1;
}
