import type { ReactNode } from "react";
import { EDITION } from "./edition";
import type { Edition } from "./edition.logic";

// Each edition's mark on a 64 by 64 grid: a tile in the brand colour with the
// edition's symbol in the foreground colour and one gold accent.
const GLYPHS: Record<Edition, ReactNode> = {
  suite: (
    <>
      <rect x="16" y="16" width="14" height="14" rx="3" className="fill-primary-foreground" />
      <rect x="34" y="16" width="14" height="14" rx="3" className="fill-primary-foreground" />
      <rect x="16" y="34" width="14" height="14" rx="3" className="fill-primary-foreground" />
      <rect x="34" y="34" width="14" height="14" rx="3" className="fill-gold" />
    </>
  ),
  video: (
    <>
      <path d="M20 14h18l8 8v28H20z" className="fill-primary-foreground" />
      <path d="M29 28v14l11-7z" className="fill-gold" />
    </>
  ),
  image: (
    <>
      <rect x="14" y="18" width="36" height="28" rx="4" className="fill-primary-foreground" />
      <path d="M18 42l10-12 8 9 5-5 6 8z" className="fill-gold" />
    </>
  ),
  docs: (
    <>
      <path d="M20 12h17l9 9v31H20z" className="fill-primary-foreground" />
      <path d="M25 30h16M25 36h16M25 42h10" className="stroke-gold" strokeWidth="3" strokeLinecap="round" />
    </>
  ),
  pdf: (
    <>
      <path d="M24 12h15l7 7v25H24z" className="fill-primary-foreground" opacity="0.7" />
      <path d="M18 20h15l7 7v25H18z" className="fill-primary-foreground" />
      <path d="M23 38h12" className="stroke-gold" strokeWidth="3" strokeLinecap="round" />
    </>
  ),
  compress: (
    <path
      d="M14 14l12 12M26 18v8h-8M50 50L38 38M38 46v-8h8M50 14L38 26M46 26h-8v-8M14 50l12-12M18 38h8v8"
      className="stroke-primary-foreground"
      strokeWidth="4"
      strokeLinecap="round"
      strokeLinejoin="round"
      fill="none"
    />
  ),
  recorder: (
    <>
      <rect x="12" y="16" width="40" height="26" rx="3" className="fill-primary-foreground" />
      <path d="M28 48h8M32 42v6" className="stroke-primary-foreground" strokeWidth="3" strokeLinecap="round" />
      <path d="M29 23v12l10-6z" className="fill-gold" />
    </>
  ),
  screenshot: (
    <>
      <path d="M14 24a4 4 0 014-4h6l3-4h10l3 4h6a4 4 0 014 4v20a4 4 0 01-4 4H18a4 4 0 01-4-4z" className="fill-primary-foreground" />
      <circle cx="32" cy="33" r="8" className="fill-gold" />
    </>
  ),
};

export function EditionIcon({ size = 24, edition = EDITION }: { size?: number; edition?: Edition }) {
  const glyph = GLYPHS[edition];
  if (!glyph) return null;
  return (
    <svg width={size} height={size} viewBox="0 0 64 64" aria-hidden="true" className="shrink-0">
      <rect width="64" height="64" rx="14" className="fill-primary" />
      {glyph}
    </svg>
  );
}
