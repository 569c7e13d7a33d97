import { call, listenEvent } from "../../bridge/call";
import type { Unlisten } from "../../bridge/transport";
import { monitorsAnswer, type Monitor } from "./setup.logic";

// The shell's facilities the recorder needs beyond those every screen uses:
// the monitor list and global shortcuts held while a recording runs.

const GLOBAL_SHORTCUT_EVENT = "global-shortcut://event";

export interface ShortcutEvent {
  shortcut: string;
  state: "Pressed" | "Released";
}

export async function availableMonitors(): Promise<Monitor[]> {
  return monitorsAnswer(await call<unknown>("plugin:window|available_monitors"));
}

/**
 * Registers a desktop-wide shortcut whose presses and releases reach `handler`;
 * the returned function removes it. Rejects when the keys cannot be had.
 */
export async function registerShortcut(accelerator: string, handler: (state: ShortcutEvent["state"]) => void): Promise<Unlisten> {
  // Listening first: a press may come before the registration's answer.
  const off = listenEvent<ShortcutEvent>(GLOBAL_SHORTCUT_EVENT, (event) => {
    if (event?.shortcut === accelerator) handler(event.state);
  });
  try {
    await call<null>("plugin:global-shortcut|register", { shortcuts: [accelerator] });
  } catch (failure) {
    off();
    throw failure;
  }
  return () => {
    off();
    void call<null>("plugin:global-shortcut|unregister", { shortcuts: [accelerator] }).catch(() => {});
  };
}
