import type { Intent } from "../bridge/api/system";

export interface IntentNavigation {
  to: string;
  state?: { edit: string };
}

/** Where an intent from the native side takes the main window; null goes nowhere. */
export function intentNavigation(intent: Intent | null | undefined): IntentNavigation | null {
  if (!intent || typeof intent.route !== "string") return null;
  return intent.edit ? { to: intent.route, state: { edit: intent.edit } } : { to: intent.route };
}
