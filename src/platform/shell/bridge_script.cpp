#include "platform/shell/bridge_script.h"

#include <nlohmann/json.hpp>

namespace ruvo {

// The page's view of the native side.
//
// window.__RUVO__ (frozen; its presence is the "inside the shell" marker):
//   label                      this window's label ("main", "overlay-0", "preview", ...)
//   invoke(command, args = {}) Promise: resolves with the command's JSON result,
//                              rejects with the error text (a plain string).
//                              The program's own commands are snake_case names
//                              ("enqueue_jobs", "take_intent"); the shell's facilities
//                              are "plugin:{facility}|{operation}", e.g.
//                              "plugin:dialog|open" {directory, multiple, filters:
//                              [{name, extensions}], title, defaultPath},
//                              "plugin:opener|open_url" {url},
//                              "plugin:opener|reveal_item_in_dir" {path},
//                              "plugin:window|show" / "hide" / "close" / "minimize" /
//                              "unminimize" / "set_focus" / "toggle_maximize" /
//                              "start_dragging" / "is_maximized" ... {label?: defaults to
//                              this window}, "plugin:app|version", "plugin:app|name",
//                              "plugin:path|resolve_directory" {directory}, ...
//   listen(event, handler)     Promise of an unlisten function; handler receives
//                              {event, payload} for each native or page event.
//   once(event, handler)       as listen, removed after the first event.
//   emit(event, payload)       to every window that listens.
//   emitTo(label, event, payload)
//   convertFileSrc(path)       the asset URL of a local file; the native side must
//                              have allowed the file, otherwise it answers 403.
//
// Dropped files arrive as the event "window://drag-drop" with the payload
// {type: "enter" | "over" | "drop" | "leave", paths: [...], position: {x, y}}.
//
// Native events are delivered by calling the frozen window.__RUVO_DISPATCH__ with the
// event name and the payload's JSON text as arguments; nothing is ever spliced into
// script text.
std::string_view bridge_script()
{
    static constexpr std::string_view script = R"JS((() => {
  'use strict';
  const label = window.__RUVO_LABEL__;
  const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.ruvo;
  if (!channel || typeof label !== 'string') return;
  const post = channel.postMessage.bind(channel);
  const parse = JSON.parse, stringify = JSON.stringify;
  const listeners = new Map();

  function invoke(command, args) {
    let text;
    try {
      text = stringify({ cmd: String(command), args: args === undefined ? {} : args });
    } catch (error) {
      return Promise.reject(String(error && error.message || error));
    }
    return post(text).then((reply) => {
      const answer = parse(reply);
      if (answer.ok) return answer.value;
      throw answer.error;
    }, (error) => { throw String(error && error.message || error); });
  }

  function listen(event, handler) {
    if (typeof handler !== 'function') return Promise.reject('handler must be a function');
    return invoke('plugin:event|listen', { event: String(event) }).then((id) => {
      listeners.set(id, { event: String(event), handler });
      return () => {
        if (!listeners.delete(id)) return Promise.resolve();
        return invoke('plugin:event|unlisten', { event: String(event), eventId: id });
      };
    });
  }

  function once(event, handler) {
    let stop = null, fired = false;
    const promise = listen(event, (message) => {
      if (fired) return;
      fired = true;
      if (stop) stop();
      handler(message);
    });
    return promise.then((unlisten) => { stop = unlisten; if (fired) unlisten(); return unlisten; });
  }

  function dispatch(event, payloadText) {
    let payload;
    try { payload = parse(payloadText); } catch (_) { return; }
    for (const entry of Array.from(listeners.values())) {
      if (entry.event !== event) continue;
      try { entry.handler({ event, payload }); } catch (error) { setTimeout(() => { throw error; }); }
    }
  }

  function convertFileSrc(path) {
    return 'asset://localhost/' + encodeURIComponent(String(path));
  }

  const api = Object.freeze({
    label,
    invoke,
    listen,
    once,
    emit: (event, payload) => invoke('plugin:event|emit', { event: String(event), payload: payload === undefined ? null : payload }),
    emitTo: (target, event, payload) => invoke('plugin:event|emit_to', { target: String(target), event: String(event), payload: payload === undefined ? null : payload }),
    convertFileSrc,
  });
  Object.defineProperty(window, '__RUVO__', { value: api, enumerable: false, configurable: false, writable: false });
  Object.defineProperty(window, '__RUVO_DISPATCH__', { value: Object.freeze(dispatch), enumerable: false, configurable: false, writable: false });
})();
)JS";
    return script;
}

std::string bridge_label_script(std::string_view label)
{
    return "Object.defineProperty(window, '__RUVO_LABEL__', {value: " + nlohmann::json(std::string(label)).dump() +
           ", configurable: false, writable: false});";
}

}  // namespace ruvo
