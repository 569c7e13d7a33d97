/** True on a Linux desktop (not Android); the page learns its system from the engine's user agent. */
export function isLinuxDesktop(userAgent: string = typeof navigator === "undefined" ? "" : navigator.userAgent): boolean {
  return userAgent.includes("Linux") && !userAgent.includes("Android");
}
