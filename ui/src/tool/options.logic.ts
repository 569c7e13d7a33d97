/**
 * A copy of an options object with one optional field set, or left out when
 * the value is undefined: screens never send unset fields, not even as null.
 */
export function withOptional<T extends object, K extends keyof T>(options: T, key: K, value: T[K] | undefined): T {
  const next = { ...options };
  if (value === undefined) delete next[key];
  else next[key] = value;
  return next;
}
