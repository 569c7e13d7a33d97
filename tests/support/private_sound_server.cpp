/*
 * Runs a PulseAudio daemon in a scratch folder and plays test tones into it through FFmpeg. The
 * constructor writes the daemon's script, spawns it and polls its socket; only then does
 * PULSE_SERVER change, so that later children such as pactl and FFmpeg reach this daemon. Both the
 * server and each tone are ended as process groups, with a grace period before the forced kill.
 */
#include "support/private_sound_server.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "platform/child_process.h"

namespace ruvo::testing
{
namespace
{

bool accepts_connections(const std::filesystem::path& socket_path)
{
    // A real connection is tried because a socket file alone does not prove that anyone is
    // listening.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address starts zeroed and at most size - 1 bytes are copied, so the path stays
    // terminated.
    std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

// Ends a child's process group: politely, then for sure.
void end_group(pid_t pid)
{
    ::kill(-pid, SIGTERM);
    // Forty rounds of 50 ms give the child about two seconds to leave before SIGKILL.
    for (int waited = 0; waited < 40 && !process_is_gone(pid); ++waited) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(-pid, SIGKILL);
    // The wait above also stops at a zombie, so the child still has to be reaped here.
    reap_child(pid);
}

} // namespace

PrivateSoundServer::PrivateSoundServer()
{
    const auto runtime = dir_.path() / "runtime";
    const auto home = dir_.path() / "home";
    std::filesystem::create_directories(runtime);
    std::filesystem::create_directories(home);
    const auto socket_path = runtime / "native";
    // The order of the modules matters: the remapped source names the sink's monitor as its
    // master, so the sink must be loaded first.
    const auto script = dir_.write(
        "server.pa", std::string("load-module module-null-sink sink_name=") + kSink +
                         "\nload-module module-native-protocol-unix auth-anonymous=1 socket=" + socket_path.string() +
                         "\nload-module module-remap-source source_name=" + kMonoMic + " master=" + kMonitor +
                         " channels=1 channel_map=mono\nset-default-sink " + kSink + "\n");
    const auto log = ::open((dir_.path() / "server.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // Home and runtime folders point into the scratch folder, and "-n" skips the default script,
    // so the user's own sound setup stays out of it. An idle time of -1 keeps the daemon running
    // without clients.
    pid_ = spawn_child({"/usr/bin/env",
                        {"HOME=" + home.string(), "XDG_RUNTIME_DIR=" + runtime.string(),
                         "PULSE_RUNTIME_PATH=" + runtime.string(), "DISPLAY=", "pulseaudio", "-n", "--daemonize=no",
                         "--exit-idle-time=-1", "--use-pid-file=no", "-F", script.string()}},
                       -1, log, log);
    // The child writes to the log through its own copy of the descriptor.
    if (log >= 0) ::close(log);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!accepts_connections(socket_path)) {
        if (std::chrono::steady_clock::now() > deadline || process_is_gone(pid_)) {
            // A constructor that throws gets no destructor call, so the child must be ended here.
            // The log is read before the scratch folder goes away with the members.
            end_group(pid_);
            throw std::runtime_error("the private sound server did not start: " +
                                     read_file(dir_.path() / "server.log"));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    server_env_ = std::make_unique<ScopedEnv>("PULSE_SERVER", "unix:" + socket_path.string());
}

PrivateSoundServer::~PrivateSoundServer()
{
    // The variable is restored first, so it does not point at a server that is being ended.
    server_env_.reset();
    end_group(pid_);
}

std::unique_ptr<PrivateSoundServer::Tone> PrivateSoundServer::play_tone(double seconds) const
{
    const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const pid_t pid = spawn_child(
        {"/usr/bin/ffmpeg",
         {"-hide_banner", "-nostdin", "-v", "error", "-f", "lavfi", "-i",
          "sine=frequency=440:duration=" + std::to_string(seconds), "-f", "pulse", "-device", kSink, "tone"}},
        -1, quiet, quiet);
    ::close(quiet);
    // The guard takes the process before the wait begins, so the throw below also ends FFmpeg.
    auto tone = std::make_unique<Tone>(pid);
    // FFmpeg takes a while to start, and the server plays its stream once enough of it
    // is buffered: then the sink is "RUNNING".
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (run_child({"/usr/bin/pactl", {"list", "short", "sinks"}}, {}).stdout_bytes.find("RUNNING") ==
           std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline || process_is_gone(pid)) {
            throw std::runtime_error("the tone did not start playing");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return tone;
}

PrivateSoundServer::Tone::~Tone()
{
    end_group(pid_);
}

} // namespace ruvo::testing
