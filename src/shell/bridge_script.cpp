#include "shell/bridge_script.h"

#include <nlohmann/json.hpp>

namespace ruvo
{

// The page's view of the native side.
//
// window.__RUVO__ (frozen; its presence is the "inside the shell" marker):
//   label                      this window's label ("main", "overlay-0", "preview", ...)
//   invoke(command, args = {}) Promise: resolves with the command's JSON result,
//                              rejects with the error text (a plain string).
//                              The program's own commands are snake_case names
//                              ("enqueue_jobs", "take_intent"); the shell's facilities
//                              are "plugin:{facility}|{operation}", e.g.
//                              "plugin:dialog|open" {options: {directory, multiple,
//                              filters: [{name, extensions}], title, defaultPath}} ->
//                              path, list or null (the options may also stand alone); "plugin:dialog|message" {message,
//                              title, kind, buttons: "Ok" | "OkCancel" | "YesNo"} -> boolean; "plugin:opener|open_url"
//                              {url}; "plugin:opener|reveal_item_in_dir" {path}; "plugin:window|show" / "hide" /
//                              "close" / "minimize" / "unminimize" / "set_focus" / "toggle_maximize" / "start_dragging"
//                              / "is_maximized" ... {label?: defaults to this window}; "plugin:app|version";
//                              "plugin:app|name"; "plugin:path|resolve_directory" {directory, path?}; ...
//   listen(event, handler)     registers handler(payload) for a native or page event
//                              and returns its id at once (the shell learns of it with
//                              the next message; windows without the event facility in
//                              the grant table get no events).
//   unlisten(id)
//   dispatch(event, payload)   hands an event to this page's listeners.
//   emit(event, payload)       Promise; to every window that listens.
//   emitTo(label, event, payload)
//   assetUrl(path)             the asset URL of a local file ("asset://localhost/" and
//                              the encoded path); the native side must have allowed
//                              the file, otherwise it answers 403.
//   mediaUrl(path)             the address under which the media player opens the same
//                              files: the loopback media server's base and the encoded
//                              path, or the asset URL when that server is not running.
//
// Dropped files arrive as the events "drag://enter" {paths}, "drag://over" {position},
// "drag://drop" {paths, position} and "drag://leave" (null); positions are {x, y} in
// the view's pixels.
//
// The shell delivers events by calling the frozen window.__RUVO_DISPATCH__ with the
// event name and the payload's JSON text as arguments; nothing is ever spliced into
// script text.
std::string_view bridge_script()
{
    static constexpr std::string_view script = R"JS((() => {
  'use strict';
  const label = window.__RUVO_LABEL__;
  const mediaBase = typeof window.__RUVO_MEDIA_BASE__ === 'string' ? window.__RUVO_MEDIA_BASE__ : null;
  const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.ruvo;
  if (!channel || typeof label !== 'string') return;
  const post = channel.postMessage.bind(channel);
  const parse = JSON.parse, stringify = JSON.stringify;
  const listeners = new Map();
  let nextId = 1;

  function invoke(command, args) {
    let text;
    try {
      text = stringify({ cmd: String(command), args: args === undefined ? {} : args });
    } catch (error) {
      return Promise.reject(String(error && error.message || error));
    }
    return post(text).then(() => { throw 'the command gave no answer'; }, answerOf);
  }

  // The shell sends every answer as the text of the call's rejection: {"ok": true,
  // "value": ...} or {"ok": false, "error": text}. Any other text is an error itself.
  function answerOf(error) {
    const text = String(error && error.message || error);
    let answer;
    try { answer = parse(text); } catch (_) { throw text; }
    if (answer === null || typeof answer !== 'object' || typeof answer.ok !== 'boolean') throw text;
    if (answer.ok) return answer.value;
    throw answer.error;
  }

  function listen(event, handler) {
    const id = nextId++;
    const entry = { event: String(event), handler, native: null, removed: false };
    listeners.set(id, entry);
    invoke('plugin:event|listen', { event: entry.event }).then((nativeId) => {
      entry.native = nativeId;
      if (entry.removed) invoke('plugin:event|unlisten', { event: entry.event, eventId: nativeId }).catch(() => {});
    }, () => {});
    return id;
  }

  function unlisten(id) {
    const entry = listeners.get(id);
    if (!entry) return;
    listeners.delete(id);
    entry.removed = true;
    if (entry.native !== null) invoke('plugin:event|unlisten', { event: entry.event, eventId: entry.native }).catch(() => {});
  }

  function dispatch(event, payload) {
    for (const entry of Array.from(listeners.values())) {
      if (entry.event !== event || typeof entry.handler !== 'function') continue;
      try { entry.handler(payload); } catch (error) { setTimeout(() => { throw error; }); }
    }
  }

  function dispatchText(event, payloadText) {
    let payload;
    try { payload = parse(payloadText); } catch (_) { return; }
    dispatch(event, payload);
  }

  function assetUrl(path) {
    return 'asset://localhost/' + encodeURIComponent(String(path));
  }

  function mediaUrl(path) {
    return mediaBase === null ? assetUrl(path) : mediaBase + encodeURIComponent(String(path));
  }

  const api = Object.freeze({
    label,
    invoke,
    listen,
    unlisten,
    dispatch,
    emit: (event, payload) => invoke('plugin:event|emit', { event: String(event), payload: payload === undefined ? null : payload }),
    emitTo: (target, event, payload) => invoke('plugin:event|emit_to', { target: String(target), event: String(event), payload: payload === undefined ? null : payload }),
    assetUrl,
    mediaUrl,
  });
  Object.defineProperty(window, '__RUVO__', { value: api, enumerable: false, configurable: false, writable: false });
  Object.defineProperty(window, '__RUVO_DISPATCH__', { value: Object.freeze(dispatchText), enumerable: false, configurable: false, writable: false });
})();
)JS";
    return script;
}

std::string bridge_label_script(std::string_view label)
{
    return "Object.defineProperty(window, '__RUVO_LABEL__', {value: " + nlohmann::json(std::string(label)).dump() +
           ", configurable: false, writable: false});";
}

std::string bridge_media_script(std::string_view base)
{
    return "Object.defineProperty(window, '__RUVO_MEDIA_BASE__', {value: " + nlohmann::json(std::string(base)).dump() +
           ", configurable: false, writable: false});";
}

} // namespace ruvo
