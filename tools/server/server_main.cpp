// SPDX-License-Identifier: GPL-3.0-or-later
// parlaso-server: a class's server. Tablets open the game from it and keep their records and
// answers in its database; the teacher follows the class on its page.
#include "classroom_server.h"
#include "classroom_store.h"
#include "qr_code.h"
#include "secrets.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Starts the server from its command line and keeps it running until a signal or an error ends it.
// main() blocks the stop signals, parses the options and calls serve(), which checks the folders,
// opens and migrates the database, settles the teacher's password, binds the port and prints the
// addresses. Then the main thread serves while a second one waits for SIGINT or SIGTERM. Failures
// go to stderr through fail() and give exit status 1; a usage error gives 2.
constexpr int DEFAULT_PORT = 8380;

const char* USAGE =
    "usage: parlaso-server [--course DIR] [--web DIR] [--data DIR | --database URL]\n"
    "                      [--listen ADDRESS] [--port N] [--public-url URL]\n"
    "                      [--teacher-password-file FILE] [--tls-cert FILE --tls-key FILE]\n"
    "  Serves the game to a class's tablets and keeps their progress; prints the address the\n"
    "  pupils open (with a QR code) and the teacher's.\n"
    "  --course    the course folder (default: the installed course)\n"
    "  --web       the browser build's folder (default: the installed one)\n"
    "  --data      where the SQLite database is kept (default: $XDG_DATA_HOME/parlaso/server)\n"
    "  --database  a PostgreSQL database instead: postgresql://USER@HOST/NAME\n"
    "  --listen    the address to listen on (default: 0.0.0.0, every network)\n"
    "  --port      the port (default: 8380; 0: any free port)\n"
    "  --public-url  the address pupils reach the server by, when a proxy stands before it\n"
    "  --teacher-password-file  sets the teacher's password from the file's first line;\n"
    "              without it, a first start asks for one on the terminal\n"
    "  --tls-cert, --tls-key  serve HTTPS with this certificate and key (PEM)\n"
    "  --help      prints this text, --version the version\n";

// An empty string means that the option was not given; serve() and sqlite_file() then put in the
// defaults.
struct Options {
    std::string course, web, data, database, listen = "0.0.0.0", public_url, password_file,
                                             tls_cert, tls_key;
    int port = DEFAULT_PORT;
};

// Returns the exit status, so that serve() can report and leave in one statement.
int fail(const std::string& message) {
    std::fprintf(stderr, "parlaso-server: %s\n", message.c_str());
    return 1;
}

// The folder of the running binary, by Linux's /proc link, whatever the working directory. If the
// link cannot be read the result is empty, and paths built on it are relative to the working
// directory.
fs::path program_folder() {
    std::error_code error;
    return fs::read_symlink("/proc/self/exe", error).parent_path();
}

std::string default_data_folder() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // The XDG rules want an absolute path here; a relative one is passed over in favour of HOME.
    if (xdg && *xdg == '/') return std::string(xdg) + "/parlaso/server";
    const char* home = std::getenv("HOME");
    if (home && *home) return std::string(home) + "/.local/share/parlaso/server";
    return {};
}

// False on a usage error.
bool parse(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        // Options come in pairs of name and value, so a name at the very end is an error. --help
        // and --version take no value and are handled in main(), when they stand alone. An option
        // given twice keeps its last value.
        if (i + 1 >= argc) return false;
        const std::string value = argv[++i];
        if (name == "--course")
            options.course = value;
        else if (name == "--web")
            options.web = value;
        else if (name == "--data")
            options.data = value;
        else if (name == "--database")
            options.database = value;
        else if (name == "--listen")
            options.listen = value;
        else if (name == "--public-url")
            options.public_url = value;
        else if (name == "--teacher-password-file")
            options.password_file = value;
        else if (name == "--tls-cert")
            options.tls_cert = value;
        else if (name == "--tls-key")
            options.tls_key = value;
        else if (name == "--port") {
            char* end = nullptr;
            const long port = std::strtol(value.c_str(), &end, 10);
            // strtol stops at the first character that is no digit, so "80a" leaves `end` on the
            // "a" and is refused. An empty value would pass that test, hence its own check.
            // Numbers too large for a long come back as the largest one and fail the range.
            if (value.empty() || *end != '\0' || port < 0 || port > 65535) return false;
            options.port = static_cast<int>(port);
        } else {
            return false;
        }
    }
    // The certificate and the key come together or not at all, and a data folder excludes a
    // database URL.
    return options.tls_cert.empty() == options.tls_key.empty() &&
           (options.data.empty() || options.database.empty());
}

// The address of this machine on its network, for the tablets: the first IPv4 address of an
// interface that is up and not the loopback.
std::string network_address(const std::string& listen) {
    // A particular address is used as given. The two wildcards mean every interface and are no
    // address a tablet could open, so a real one is looked up.
    if (listen != "0.0.0.0" && listen != "::") return listen;
    // The answer when the list cannot be read or has no fitting interface.
    std::string found = "127.0.0.1";
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return found;
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        // An interface may have no address at all, so the pointer is tested before the family is
        // read.
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || !(a->ifa_flags & IFF_UP) ||
            (a->ifa_flags & IFF_LOOPBACK))
            continue;
        char text[INET_ADDRSTRLEN];
        const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
        if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) {
            // Copied into a string, as `text` ends with this pass of the loop. Leaving by break
            // still reaches freeifaddrs().
            found = text;
            break;
        }
    }
    freeifaddrs(list);
    return found;
}

// Reads one line with the terminal's echo off and restores the old settings afterwards. If stdin
// is no terminal, tcgetattr fails and the line is read plainly. At the end of input the result is
// empty.
std::string read_password_line(const std::string& prompt) {
    std::fprintf(stderr, "%s", prompt.c_str());
    termios old{};
    const bool terminal = tcgetattr(STDIN_FILENO, &old) == 0;
    if (terminal) {
        termios quiet = old;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // TCSAFLUSH also discards input typed before the prompt and not yet read.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string line;
    std::getline(std::cin, line);
    if (terminal) tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
    // The Enter key was not echoed either, so the line is ended here.
    std::fprintf(stderr, "\n");
    return line;
}

// The teacher's password: from the file when one is named (it replaces the stored one), else
// asked on the terminal at the first start.
bool set_up_password(ClassroomStore& store, const std::string& file) {
    std::string password;
    // The file comes first, so that it replaces a stored password at each start that names it.
    // Without it a stored hash is enough, and nothing is asked.
    if (!file.empty()) {
        std::ifstream in(file);
        if (!in || !std::getline(in, password)) {
            fail("cannot read the teacher's password from " + file);
            return false;
        }
        // A file with Windows line ends leaves a carriage return that the teacher would not type
        // at login.
        if (!password.empty() && password.back() == '\r') password.pop_back();
    } else if (store.teacher_password_hash()) {
        return true;
    } else if (!isatty(STDIN_FILENO)) {
        fail("the teacher has no password yet: start once on a terminal, or give "
             "--teacher-password-file");
        return false;
    } else {
        password = read_password_line("Choose the teacher's password: ");
        if (read_password_line("The same again: ") != password) {
            fail("the two passwords differ; nothing was changed");
            return false;
        }
    }
    // Checked for both sources; an empty line from the file or the terminal is refused here.
    if (password.size() < MIN_PASSWORD_LENGTH) {
        fail("the teacher's password needs at least " + std::to_string(MIN_PASSWORD_LENGTH) +
             " characters");
        return false;
    }
    const std::string hash = hash_password(password);
    // hash_password() signals failure with an empty string; storing that would replace the old
    // hash with one that matches no password.
    if (hash.empty()) {
        fail("not enough memory to hash the password");
        return false;
    }
    store.set_teacher_password_hash(hash);
    return true;
}

// The SQLite file in the data folder, which only its owner reads.
bool sqlite_file(Options& options, std::string& where) {
    if (options.data.empty()) options.data = default_data_folder();
    if (options.data.empty()) {
        fail("neither XDG_DATA_HOME nor HOME is set: give --data");
        return false;
    }
    std::error_code error;
    fs::create_directories(options.data, error);
    // The folder itself is tested instead of `error`: one that already exists is as good as a new
    // one.
    if (!fs::is_directory(options.data)) {
        fail("cannot make the data folder " + options.data);
        return false;
    }
    ::chmod(options.data.c_str(), 0700);
    where = (fs::path(options.data) / "classroom.sqlite").string();
    return true;
}

// Runs the start in an order that later steps rely on: libsodium before hashing, the migration
// before the password is looked up, the port bound before the address is printed. The pool, the
// store and the server are declared in this order, so they are destroyed in reverse and none
// outlives what it was built on.
int serve(Options& options) {
    // lexically_normal() folds `..` parts in the text without looking at the disk, which keeps the
    // path readable in messages.
    if (options.course.empty())
        options.course = (program_folder() / PARLASO_COURSE_FROM_BIN).lexically_normal().string();
    if (options.web.empty())
        options.web = (program_folder() / PARLASO_WEB_FROM_BIN).lexically_normal().string();
    if (!fs::is_directory(options.course)) return fail("there is no course at " + options.course);
    if (!fs::is_regular_file(fs::path(options.web) / "index.html"))
        return fail("there is no browser build (index.html) in " + options.web +
                    "; make it with scripts/web.sh or give --web");
    if (!start_secrets()) return fail("libsodium cannot start");
    // Holds a PostgreSQL URL or, from sqlite_file(), the path of the SQLite file.
    std::string where = options.database;
    if (where.empty() && !sqlite_file(options, where)) return 1;

    DatabasePool pool(where);
    ClassroomStore store(pool);
    try {
        std::string why;
        if (!store.migrate(why)) return fail(why);
        if (!set_up_password(store, options.password_file)) return 1;
    } catch (const DatabaseError& error) {
        return fail(error.what());
    }

    ClassroomServer server(ServerSettings{options.course, options.web, ""}, store);
    std::string why;
    if (!server.bind(options.listen, options.port, options.tls_cert, options.tls_key, why))
        return fail(why);
    // Built after bind(), because with --port 0 the system picks the port and server.port() is
    // known only then. A given --public-url takes the place of the scheme, address and port.
    std::string url = options.public_url;
    if (url.empty())
        url = std::string(options.tls_cert.empty() ? "http://" : "https://") +
              network_address(options.listen) + ":" + std::to_string(server.port());
    while (!url.empty() && url.back() == '/') url.pop_back();
    // Closing slashes were dropped because the paths added below begin with their own.
    server.set_public_url(url);

    // The database is named through database_for_messages(), as in the connection errors, not by
    // its raw URL.
    std::printf("parlaso-server %s: the course %s, the database %s\n", PARLASO_VERSION,
                options.course.c_str(), database_for_messages(where).c_str());
    std::printf("Pupils open:       %s/\nThe teacher opens: %s/teacher\n%s", url.c_str(),
                url.c_str(), qr_terminal(url + "/").c_str());
    // run() blocks, and output to a pipe or file is buffered, so without this the addresses might
    // not appear while the server runs.
    std::fflush(stdout);

    // SIGINT and SIGTERM end the server from a thread of their own, between two requests.
    sigset_t stop_signals;
    // The same two signals that main() blocked. sigwait needs them blocked; otherwise their
    // default action would end the process.
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    // stop() is called from an ordinary thread, not from a signal handler, where few functions may
    // be used.
    std::thread waiter([&] {
        int signal = 0;
        sigwait(&stop_signals, &signal);
        server.stop();
    });
    const bool served = server.run();
    // If run() ended by itself, the waiter still sits in sigwait, and join() would hang without
    // this signal. It then calls stop() once more and ends. If a signal had ended the server, the
    // thread has passed sigwait already, and the blocked SIGTERM does nothing.
    pthread_kill(waiter.native_handle(), SIGTERM);
    waiter.join();
    return served ? 0 : fail("the server stopped: " + std::string(std::strerror(errno)));
}

}  // namespace

int main(int argc, char** argv) {
    // Recognized as the only argument; beside others, --help is a usage error in parse().
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(USAGE, stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("parlaso-server (Parlaso) %s\n", PARLASO_VERSION);
        return 0;
    }
    // Blocked in every thread, so that only the waiter takes them.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    // New threads inherit this mask, so it has to be set before serve() starts any. Otherwise a
    // signal could land in a thread that does not block it and kill the process.
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    // A tablet that drops its connection during a reply would otherwise end the server; ignored,
    // the write just fails with EPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    Options options;
    if (!parse(argc, argv, options)) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    return serve(options);
}
