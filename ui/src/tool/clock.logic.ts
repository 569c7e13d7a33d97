/** Whole seconds as "m:ss", or "h:mm:ss" once there are hours. */
export function clockText(whole: number): string {
  const hours = Math.floor(whole / 3600);
  const minutes = Math.floor((whole % 3600) / 60);
  const secs = String(whole % 60).padStart(2, "0");
  return hours > 0 ? `${hours}:${String(minutes).padStart(2, "0")}:${secs}` : `${minutes}:${secs}`;
}

/** Elapsed or media time as a clock: 0:07, 12:30, 1:02:03. Fractions are cut, never rounded; below zero is 0:00. */
export function formatClock(seconds: number): string {
  return clockText(Math.max(0, Math.floor(Number.isFinite(seconds) ? seconds : 0)));
}
