/*
 * Grabs key combinations on the X root window and turns the resulting key events into handler
 * calls. Registration finds the key code for a keysym, grabs it once per lock-key state and
 * records it in a table. Events go from xcb's queue into a buffer and from there, matched against
 * that table and the set of held keys, into a list of calls. One mutex covers the connection and
 * all of this state, and it is released before the handlers run. An object without a connection
 * refuses every registration and has nothing to dispatch.
 */
#include "platform/x11/global_shortcuts.h"

#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace ruvo
{
namespace
{

// xcb hands out replies, errors and events as malloc'd blocks that the caller must release with
// free(), so plain delete would be wrong for them.
struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeReply>;
using Event = std::unique_ptr<xcb_generic_event_t, FreeReply>;

struct Registration {
    // The key code is resolved once, at registration; presses are matched against this stored
    // number, not against the keysym.
    xcb_keycode_t keycode = 0;
    std::vector<std::uint16_t> grabbed; // the modifier sets grabbed with it
    ShortcutHandler handler;
};

// The first key code that carries the keysym, looking through the first symbol of
// every key before the second ones: the key a user presses for it.
std::optional<xcb_keycode_t> keycode_of(xcb_connection_t* connection, std::uint32_t keysym)
{
    const xcb_setup_t* setup = xcb_get_setup(connection);
    // X key codes lie between 8 and 255, so the count is at most 248 and fits the request's 8-bit
    // field.
    const int count = setup->max_keycode - setup->min_keycode + 1;
    Reply<xcb_get_keyboard_mapping_reply_t> mapping(xcb_get_keyboard_mapping_reply(
        connection, xcb_get_keyboard_mapping(connection, setup->min_keycode, static_cast<std::uint8_t>(count)),
        nullptr));
    if (!mapping) return std::nullopt;
    const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(mapping.get());
    const int per_key = mapping->keysyms_per_keycode;
    for (int column = 0; column < per_key; ++column) {
        for (int key = 0; key < count; ++key) {
            // The reply is one flat array with per_key symbols for each key. With min_keycode 8
            // and 7 symbols per key, key code 38 is row 30, and its first symbol is at index 30 *
            // 7 + 0 = 210.
            if (symbols[key * per_key + column] == keysym) return static_cast<xcb_keycode_t>(setup->min_keycode + key);
        }
    }
    return std::nullopt;
}

// The modifier bit that Num Lock sets on this keyboard (usually Mod2), or 0.
std::uint16_t num_lock_mask(xcb_connection_t* connection)
{
    const auto num_lock = keycode_of(connection, XK_Num_Lock);
    if (!num_lock) return 0;
    Reply<xcb_get_modifier_mapping_reply_t> mapping(
        xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr));
    if (!mapping) return 0;
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(mapping.get());
    const int per_modifier = mapping->keycodes_per_modifier;
    for (int modifier = 0; modifier < 8; ++modifier) {
        for (int i = 0; i < per_modifier; ++i) {
            // The reply lists eight rows in the order Shift, Lock, Control, Mod1 to Mod5, so the
            // row number is also the bit number: a key found in row 4 gives 1 << 4 = 16, which is
            // Mod2.
            if (codes[modifier * per_modifier + i] == *num_lock) return static_cast<std::uint16_t>(1u << modifier);
        }
    }
    return 0;
}

// The modifier sets to grab for one combination: as written, and with Num Lock,
// Caps Lock or both on.
std::vector<std::uint16_t> lock_variants(std::uint16_t modifiers, std::uint16_t num_lock)
{
    std::vector<std::uint16_t> variants;
    // A grab matches one exact modifier state, hence one variant per lock state. Control (4) with
    // Num Lock on 16 gives 4, 20, 6 and 22. When num_lock is 0 the four candidates collapse to 4
    // and 6, and the search below drops the repeats.
    for (const std::uint16_t locks :
         {std::uint16_t(0), num_lock, std::uint16_t(XCB_MOD_MASK_LOCK), std::uint16_t(num_lock | XCB_MOD_MASK_LOCK)}) {
        const auto variant = static_cast<std::uint16_t>(modifiers | locks);
        if (std::find(variants.begin(), variants.end(), variant) == variants.end()) variants.push_back(variant);
    }
    return variants;
}

} // namespace

struct GlobalShortcuts::Impl {
    // Guards the connection's requests, the table and the events read ahead.
    mutable std::mutex mutex;
    // Null means unavailable. It is set before the object is handed out and stays set after the
    // connection breaks, so users of it also ask xcb_connection_has_error().
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
    std::map<KeyCombo, Registration> table;
    // Key codes whose press was delivered and whose release has not come yet.
    std::map<xcb_keycode_t, KeyCombo> held;
    // Events taken out of xcb's queue but not yet turned into calls, oldest first.
    // has_buffered_events() may fill it, and dispatch_events() empties it.
    std::deque<Event> buffered;

    ~Impl()
    {
        // The server lets go of the connection's grabs with it.
        if (connection != nullptr) xcb_disconnect(connection);
    }

    // The caller holds the mutex. The flush is needed because no reply is awaited here, so the
    // requests could otherwise sit in xcb's output buffer and the grabs stay in force.
    void ungrab(xcb_keycode_t keycode, const std::vector<std::uint16_t>& variants)
    {
        for (const std::uint16_t modifiers : variants)
            xcb_ungrab_key(connection, keycode, root, modifiers);
        xcb_flush(connection);
    }

    // The registered combination a press of this key with these modifiers stands for.
    const KeyCombo* combo_pressed(xcb_keycode_t keycode, std::uint16_t state) const
    {
        // Bits outside key_modifier::all are cut off first, so they cannot spoil the exact
        // comparison with the combination's modifiers. The returned pointer refers to a key inside
        // the table and holds only while that entry exists, so use it under the mutex.
        const auto modifiers = static_cast<std::uint16_t>(state & key_modifier::all);
        for (const auto& [combo, registration] : table) {
            if (registration.keycode == keycode && combo.modifiers == modifiers) return &combo;
        }
        return nullptr;
    }

    // Turns the events read so far into handler calls. A key the keyboard repeats
    // shows as a release and a new press with the same time stamp: both are dropped.
    std::vector<std::pair<ShortcutHandler, ShortcutState>> take_calls()
    {
        std::vector<std::pair<ShortcutHandler, ShortcutState>> calls;
        while (!buffered.empty()) {
            Event event = std::move(buffered.front());
            buffered.pop_front();
            // The top bit only marks events that a client sent with SendEvent; the lower seven
            // give the type.
            const std::uint8_t type = event->response_type & 0x7f;
            if (type == XCB_KEY_PRESS) {
                const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event.get());
                // A further press of a key already held is ignored, so one physical press gives
                // one Pressed call.
                if (held.count(press->detail) != 0) continue;
                const KeyCombo* combo = combo_pressed(press->detail, press->state);
                if (combo == nullptr) continue;
                // The combination is remembered per key code because the modifiers may be let go
                // before the key: the release then carries a different state, yet must reach the
                // same shortcut.
                held[press->detail] = *combo;
                // The handler is copied into the list, so it stays callable after the lock is
                // dropped even if its table entry is erased meanwhile.
                calls.emplace_back(table.at(*combo).handler, ShortcutState::Pressed);
            } else if (type == XCB_KEY_RELEASE) {
                const auto* release = reinterpret_cast<const xcb_key_release_event_t*>(event.get());
                if (!buffered.empty() && (buffered.front()->response_type & 0x7f) == XCB_KEY_PRESS) {
                    const auto* next = reinterpret_cast<const xcb_key_press_event_t*>(buffered.front().get());
                    // For a held key 38, a release at time 5000 followed by a press of 38 at time
                    // 5000 is a repeat. The press is removed here, the release is skipped, and the
                    // key stays in `held`.
                    if (next->detail == release->detail && next->time == release->time) {
                        buffered.pop_front();
                        continue;
                    }
                }
                const auto found = held.find(release->detail);
                if (found == held.end()) continue;
                // The shortcut may have been unregistered while its key was down. The held entry
                // is cleared all the same, but no Released call is made.
                const auto registration = table.find(found->second);
                held.erase(found);
                if (registration != table.end())
                    calls.emplace_back(registration->second.handler, ShortcutState::Released);
            }
        }
        return calls;
    }
};

GlobalShortcuts::GlobalShortcuts(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here, where Impl is complete: the header only declares it, and unique_ptr needs the full
// type to delete it.
GlobalShortcuts::~GlobalShortcuts() = default;

std::shared_ptr<GlobalShortcuts> GlobalShortcuts::connect(const char* display_name)
{
    auto impl = std::make_unique<Impl>();
    if (display_name != nullptr || std::getenv("DISPLAY") != nullptr) {
        int screen_number = 0;
        xcb_connection_t* connection = xcb_connect(display_name, &screen_number);
        if (xcb_connection_has_error(connection) == 0) {
            xcb_screen_iterator_t screen = xcb_setup_roots_iterator(xcb_get_setup(connection));
            // The iterator starts at screen 0 and can only step forward; `rem` counts the screens
            // left and stops the walk if the number is too high.
            for (int i = 0; i < screen_number && screen.rem > 0; ++i)
                xcb_screen_next(&screen);
            if (screen.rem > 0) {
                impl->connection = connection;
                impl->root = screen.data->root;
            }
        }
        // xcb_connect() returns an object even on failure, and that object must be disconnected
        // too. It was not stored in impl, so Impl's destructor would not do it.
        if (impl->connection == nullptr) xcb_disconnect(connection);
    }
    // The constructor is private, which rules out std::make_shared.
    return std::shared_ptr<GlobalShortcuts>(new GlobalShortcuts(std::move(impl)));
}

std::shared_ptr<GlobalShortcuts> GlobalShortcuts::unavailable()
{
    return std::shared_ptr<GlobalShortcuts>(new GlobalShortcuts(std::make_unique<Impl>()));
}

bool GlobalShortcuts::available() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->connection != nullptr && xcb_connection_has_error(impl_->connection) == 0;
}

bool GlobalShortcuts::register_shortcut(KeyCombo combo, ShortcutHandler handler)
{
    std::lock_guard lock(impl_->mutex);
    xcb_connection_t* connection = impl_->connection;
    if (connection == nullptr || xcb_connection_has_error(connection) != 0) return false;
    if (impl_->table.count(combo) != 0) return false;
    const auto keycode = keycode_of(connection, combo.keysym);
    if (!keycode) return false;

    // The Num Lock bit is looked up again at each registration, so a changed modifier mapping
    // counts for later shortcuts, while earlier ones keep the sets stored with them.
    const std::vector<std::uint16_t> variants = lock_variants(combo.modifiers, num_lock_mask(connection));
    std::vector<xcb_void_cookie_t> cookies;
    for (const std::uint16_t modifiers : variants) {
        // The checked form ties an error to its cookie instead of putting it in the event queue.
        // All requests go out before the first answer is awaited, which saves a round trip per
        // variant.
        cookies.push_back(xcb_grab_key_checked(connection, 1, impl_->root, modifiers, *keycode, XCB_GRAB_MODE_ASYNC,
                                               XCB_GRAB_MODE_ASYNC));
    }
    // Every answer is read, so none is left behind on the connection.
    std::vector<std::uint16_t> granted;
    for (std::size_t i = 0; i < cookies.size(); ++i) {
        Reply<xcb_generic_error_t> error(xcb_request_check(connection, cookies[i]));
        if (!error) granted.push_back(variants[i]);
    }
    // All or nothing: if one of four variants is refused, the three granted ones are released
    // again, so a shortcut cannot work in some lock states and fail in others.
    if (granted.size() != variants.size()) {
        impl_->ungrab(*keycode, granted);
        return false;
    }
    impl_->table.emplace(combo, Registration{*keycode, variants, std::move(handler)});
    return true;
}

bool GlobalShortcuts::unregister_shortcut(KeyCombo combo)
{
    std::lock_guard lock(impl_->mutex);
    const auto found = impl_->table.find(combo);
    if (found == impl_->table.end()) return false;
    // The grabs go first because ungrab() reads the key code and modifier sets from the entry that
    // is erased next.
    if (impl_->connection != nullptr) impl_->ungrab(found->second.keycode, found->second.grabbed);
    impl_->table.erase(found);
    return true;
}

bool GlobalShortcuts::is_registered(KeyCombo combo) const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->table.count(combo) != 0;
}

int GlobalShortcuts::watch_fd() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->connection != nullptr ? xcb_get_file_descriptor(impl_->connection) : -1;
}

bool GlobalShortcuts::has_buffered_events()
{
    std::lock_guard lock(impl_->mutex);
    if (impl_->connection == nullptr) return false;
    // This looks only at events xcb has already read and does not touch the socket. Waiting for a
    // reply in register_shortcut() can pull events in this way, and the descriptor would not
    // announce them.
    while (xcb_generic_event_t* event = xcb_poll_for_queued_event(impl_->connection))
        impl_->buffered.emplace_back(event);
    return !impl_->buffered.empty();
}

bool GlobalShortcuts::dispatch_events()
{
    std::vector<std::pair<ShortcutHandler, ShortcutState>> calls;
    bool connected = false;
    {
        std::lock_guard lock(impl_->mutex);
        if (impl_->connection == nullptr) return false;
        while (xcb_generic_event_t* event = xcb_poll_for_event(impl_->connection))
            impl_->buffered.emplace_back(event);
        // Read after the queue is drained, so events that arrived before a loss are still
        // delivered below and the loss is reported through the return value.
        connected = xcb_connection_has_error(impl_->connection) == 0;
        calls = impl_->take_calls();
    }
    // Outside the lock: a handler may register or ask about shortcuts itself.
    for (const auto& [handler, state] : calls)
        handler(state);
    return connected;
}

} // namespace ruvo
