import type { ReactNode } from "react";
import { EDITION } from "../base/edition";
import type { Edition } from "../base/edition.logic";
import { toolOf } from "./tools";

// Each edition's mark on a 64 by 64 grid: a tile in the brand colour with the
// edition's symbol in the foreground colour and one gold accent.
const SUITE_GLYPH: ReactNode = (
  <>
    <rect x="16" y="16" width="14" height="14" rx="3" className="fill-primary-foreground" />
    <rect x="34" y="16" width="14" height="14" rx="3" className="fill-primary-foreground" />
    <rect x="16" y="34" width="14" height="14" rx="3" className="fill-primary-foreground" />
    <rect x="34" y="34" width="14" height="14" rx="3" className="fill-gold" />
  </>
);

export function EditionIcon({ size = 24, edition = EDITION }: { size?: number; edition?: Edition }) {
  const glyph = edition === "suite" ? SUITE_GLYPH : toolOf(edition).glyph;
  return (
    <svg width={size} height={size} viewBox="0 0 64 64" aria-hidden="true" className="shrink-0">
      <rect width="64" height="64" rx="14" className="fill-primary" />
      {glyph}
    </svg>
  );
}
