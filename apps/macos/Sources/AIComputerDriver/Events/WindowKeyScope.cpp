#include "Events/WindowKeyScope.h"

#include <exception>

#include "AX/AXBindings.h"
#include "Events/EventFactory.h"
#include "Protocol/DriverFailure.h"

namespace qel::driver::WindowKeyScope {

namespace {

constexpr double pause = 0.08;

void writeWindowId(Record& record, std::uint32_t windowId) {
    record[60] = static_cast<std::uint8_t>(windowId & 0xFF);
    record[61] = static_cast<std::uint8_t>((windowId >> 8) & 0xFF);
    record[62] = static_cast<std::uint8_t>((windowId >> 16) & 0xFF);
    record[63] = static_cast<std::uint8_t>((windowId >> 24) & 0xFF);
}

void post(const DriverEnv& env, const ProcessSerialNumber& psn, const Record& record, Input input = Input::fresh) {
    if (input == Input::fresh) requireDispatch(env);
    env.symbols.postEventRecord(psn.data(), record.data());
}

// A record that restores what a scope changed (the target's undo, the hand-back) is posted again when its
// post throws, as a key-up is: the target must not keep focus, nor the next scope read the target's
// application as the person's. Out of memory, it is tried until it goes (or the end's deadline passes);
// otherwise what the second post throws goes on.
void postRestoring(const DriverEnv& env, const ProcessSerialNumber& psn, const Record& record) {
    postUntilItGoes(
        env.platform.process,
        [&] {
            post(env, psn, record, Input::restoring);
            return true;
        },
        2, env.gate);
}

}  // namespace

Record focusRecord(std::uint32_t windowId, bool focused) {
    Record record{};
    record[4] = 0xF8;
    record[8] = 0x0D;
    writeWindowId(record, windowId);
    record[138] = focused ? 1 : 2;
    return record;
}

Record makeKeyRecord(std::uint32_t windowId, std::uint8_t eventKind) {
    Record record{};
    record[4] = 0xF8;
    record[8] = eventKind;
    for (int i = 32; i < 48; ++i) record[i] = 0xFF;
    record[58] = 0x10;
    writeWindowId(record, windowId);
    return record;
}

std::optional<std::uint32_t> focusedWindow(const DriverEnv& env, std::int32_t pid) {
    auto& ax = env.platform.accessibility;
    AXElement app = ax.applicationElement(pid);
    if (!app) return std::nullopt;
    ax.setMessagingTimeout(app, 0.25);
    auto window = AXBindings::copyElement(ax, app, "AXFocusedWindow");
    if (!window) return std::nullopt;
    return WindowServerQueries::windowId(env, *window);
}

std::optional<Overlap::Person> Overlap::enter(const DriverEnv& env) {
    std::lock_guard guard(lock_);
    if (active_ == 0) {
        // Read under the lock: a scope that ended meanwhile has handed focus back before this reads it.
        // A read that throws leaves the overlap as it was: the scope never began.
        std::optional<Person> person;
        const auto front = WindowServerQueries::frontProcessPID(env);
        const auto keyFocus = WindowServerQueries::keyFocusProcessPID(env);
        if (keyFocus || front) {
            const std::int32_t pid = keyFocus ? *keyFocus : *front;
            person = Person{pid, focusedWindow(env, pid)};
        }
        person_ = person;
        moved_ = false;
    }
    ++active_;
    return person_;
}

void Overlap::moved() {
    std::lock_guard guard(lock_);
    moved_ = true;
}

std::optional<bool> Overlap::leave(const DriverEnv& env) {
    std::lock_guard guard(lock_);
    // Left before anything can throw: a hand-back that fails leaves no scope in progress behind.
    if (--active_ > 0) return std::nullopt;
    if (!moved_ || !person_ || !person_->window) return true;
    const auto psn = WindowServerQueries::processSerialNumber(env, *person_->window, person_->pid);
    if (!psn) return false;
    // Out of memory, tried until it goes (a scope that begins meanwhile waits for the lock, and then
    // reads the person's window restored).
    postRestoring(env, *psn, focusRecord(*person_->window, true));
    return true;
}

int Overlap::inProgress() {
    std::lock_guard guard(lock_);
    return active_;
}

Overlap::Entered::Entered(Overlap& overlap, const DriverEnv& env)
    : overlap_(overlap), env_(env), person_(overlap.enter(env)) {}

Overlap::Entered::~Entered() {
    if (left_) return;
    try {
        overlap_.leave(env_);
    } catch (...) {
        // Left all the same (leave() counts the scope out first); the error that ended the scope goes on.
    }
}

std::optional<bool> Overlap::Entered::leave() {
    left_ = true;
    return overlap_.leave(env_);
}

namespace {

// The target window was made key: it gives key focus up again however the scope ends (the body's failure,
// the gate's, or any other error, out of memory included), before the overlap hands focus back.
class TargetFocused {
public:
    TargetFocused(const DriverEnv& env, const ProcessSerialNumber& psn, std::uint32_t windowId, bool bracket)
        : env_(env), psn_(psn), windowId_(windowId), bracket_(bracket) {}
    ~TargetFocused() {
        if (!held_) return;
        try {
            undo();
        } catch (...) {
            // What restores goes out as far as it can; the error that ended the scope goes on.
        }
    }
    TargetFocused(const TargetFocused&) = delete;
    TargetFocused& operator=(const TargetFocused&) = delete;

    // A record for the target went out: from now on it is undone.
    void hold() { held_ = true; }
    // Undoes it now, each record posted again when its post throws (then throws what the second post
    // of the first that failed threw, once the rest went out; the destructor does not try again).
    void undo() {
        if (!held_) return;
        held_ = false;
        std::exception_ptr failure;
        try {
            postRestoring(env_, psn_, focusRecord(windowId_, false));
        } catch (...) {
            failure = std::current_exception();
        }
        if (bracket_) {
            env_.platform.process.sleep(pause);
            try {
                postRestoring(env_, psn_, focusRecord(windowId_, true));
            } catch (...) {
                if (!failure) failure = std::current_exception();
            }
        }
        if (failure) std::rethrow_exception(failure);
    }

private:
    const DriverEnv& env_;
    const ProcessSerialNumber& psn_;
    std::uint32_t windowId_;
    bool bracket_;
    bool held_ = false;
};

}  // namespace

DriverKeyScopeReport run(const DriverEnv& env, Overlap& overlap, std::int32_t targetPid, std::uint32_t targetWindowId,
                         const std::function<void()>& body) {
    auto& process = env.platform.process;
    const auto front = WindowServerQueries::frontProcessPID(env);
    const auto keyFocus = WindowServerQueries::keyFocusProcessPID(env);
    const auto focusPid = keyFocus ? keyFocus : front;
    const bool bothAbsent = !front && !keyFocus;

    if (!bothAbsent && focusPid == targetPid && focusedWindow(env, targetPid) == targetWindowId) {
        body();
        return {false, false, false, std::nullopt};
    }
    const auto targetPsn = WindowServerQueries::processSerialNumber(env, targetWindowId, targetPid);
    if (!env.symbols.postEventRecord || !targetPsn) {
        throw DriverFailure(DriverRefusalCode::capabilityUnavailable, "key scope PSN unavailable", false);
    }
    // Entered here, left on every way out: by leave() below, or by the guard's destructor.
    Overlap::Entered entered(overlap, env);
    const auto& person = entered.person();
    // As the person had it: another scope in progress may hold key focus for its own target now.
    const bool bracket = front && *front == targetPid && person && person->pid != targetPid;
    // Destroyed before `entered`: the target is undone before focus is handed back.
    TargetFocused target(env, *targetPsn, targetWindowId, bracket);

    // Once a record went out, focus is undone and handed back whatever happens next: a request answered
    // meanwhile starts nothing new (the gate refuses the next record or the body's input), yet what the
    // person had is restored before its refusal is passed on.
    // A record that passed its gate is owed its undo before it is posted: a post that throws may have
    // delivered it all the same.
    const auto postTaking = [&](const Record& record) {
        requireDispatch(env);
        target.hold();
        overlap.moved();
        post(env, *targetPsn, record, Input::passed);
    };
    std::exception_ptr bodyFailure;
    try {
        if (bracket) {
            postTaking(focusRecord(targetWindowId, false));
            process.sleep(pause);
        }
        postTaking(focusRecord(targetWindowId, true));
        process.sleep(pause);
        post(env, *targetPsn, makeKeyRecord(targetWindowId, 1));
        post(env, *targetPsn, makeKeyRecord(targetWindowId, 2));
        process.sleep(pause);
    } catch (const DriverFailure&) {
        // Refused by the gate: nothing of this scope to undo when no record went out (the last of the
        // overlapping scopes still hands back, as `entered` goes).
        bodyFailure = std::current_exception();
    }

    const bool confirmed = !bodyFailure && focusedWindow(env, targetPid) == targetWindowId;
    if (confirmed) {
        try {
            body();
        } catch (...) {
            bodyFailure = std::current_exception();
        }
    }
    // Undo: the target window gives key focus up again.
    target.undo();
    // Hand back to the person's window, when this is the last scope in progress.
    const auto handedBack = entered.leave();
    if (bodyFailure && !confirmed) std::rethrow_exception(bodyFailure);
    if (!confirmed) {
        throw DriverFailure(DriverRefusalCode::noRoute, "target window could not be confirmed as the app's key window",
                            false);
    }
    if (bodyFailure) std::rethrow_exception(bodyFailure);
    if (!person || !person->window || !handedBack) return {true, true, true, std::nullopt};
    process.sleep(pause);
    const bool restored = focusedWindow(env, person->pid) == person->window;
    return {true, true, *handedBack, restored};
}

}  // namespace qel::driver::WindowKeyScope
