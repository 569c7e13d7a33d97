import { Camera, FilePlay, FileText, Files, Image, MonitorPlay, Shrink, type LucideIcon } from "lucide-react";
import type { ReactNode } from "react";
import type { ToolId } from "../base/edition.logic";
import type { JobKind } from "../bridge/api/jobs";

// The tools' looks, one row per tool id (their order is the catalogue's, kept with
// the ids): the menu and the editions' marks are read from here. A tool's name and
// summary are the texts "tools.<id>.name" and "tools.<id>.summary"; its screen is
// listed beside the router (screens.tsx).

export interface Tool {
  /** The menu's icon. */
  icon: LucideIcon;
  /** The edition's mark on a 64 by 64 grid, drawn over a tile in the brand colour. */
  glyph: ReactNode;
  /** The kind of the jobs the screen queues; a screen that queues none has none. */
  jobKind?: JobKind;
}

export const TOOLS = {
  video: {
    icon: FilePlay,
    glyph: (
      <>
        <path d="M20 14h18l8 8v28H20z" className="fill-primary-foreground" />
        <path d="M29 28v14l11-7z" className="fill-gold" />
      </>
    ),
    jobKind: "video",
  },
  image: {
    icon: Image,
    glyph: (
      <>
        <rect x="14" y="18" width="36" height="28" rx="4" className="fill-primary-foreground" />
        <path d="M18 42l10-12 8 9 5-5 6 8z" className="fill-gold" />
      </>
    ),
    jobKind: "image",
  },
  docs: {
    icon: FileText,
    glyph: (
      <>
        <path d="M20 12h17l9 9v31H20z" className="fill-primary-foreground" />
        <path d="M25 30h16M25 36h16M25 42h10" className="stroke-gold" strokeWidth="3" strokeLinecap="round" />
      </>
    ),
    jobKind: "docs",
  },
  pdf: {
    icon: Files,
    glyph: (
      <>
        <path d="M24 12h15l7 7v25H24z" className="fill-primary-foreground" opacity="0.7" />
        <path d="M18 20h15l7 7v25H18z" className="fill-primary-foreground" />
        <path d="M23 38h12" className="stroke-gold" strokeWidth="3" strokeLinecap="round" />
      </>
    ),
    jobKind: "pdf",
  },
  compress: {
    icon: Shrink,
    glyph: (
      <path
        d="M14 14l12 12M26 18v8h-8M50 50L38 38M38 46v-8h8M50 14L38 26M46 26h-8v-8M14 50l12-12M18 38h8v8"
        className="stroke-primary-foreground"
        strokeWidth="4"
        strokeLinecap="round"
        strokeLinejoin="round"
        fill="none"
      />
    ),
    jobKind: "compress",
  },
  recorder: {
    icon: MonitorPlay,
    glyph: (
      <>
        <rect x="12" y="16" width="40" height="26" rx="3" className="fill-primary-foreground" />
        <path d="M28 48h8M32 42v6" className="stroke-primary-foreground" strokeWidth="3" strokeLinecap="round" />
        <path d="M29 23v12l10-6z" className="fill-gold" />
      </>
    ),
    jobKind: "recorder",
  },
  screenshot: {
    icon: Camera,
    glyph: (
      <>
        <path d="M14 24a4 4 0 014-4h6l3-4h10l3 4h6a4 4 0 014 4v20a4 4 0 01-4 4H18a4 4 0 01-4-4z" className="fill-primary-foreground" />
        <circle cx="32" cy="33" r="8" className="fill-gold" />
      </>
    ),
  },
} as const satisfies { readonly [id in ToolId]: Tool };

// Every kind of job belongs to the screen that queues it.
type KindsWithoutScreen = Exclude<JobKind, Extract<(typeof TOOLS)[ToolId], { jobKind: JobKind }>["jobKind"]>;
const everyKindHasAScreen: [KindsWithoutScreen] extends [never] ? true : KindsWithoutScreen = true;
void everyKindHasAScreen;

export function toolOf(id: ToolId): Tool {
  return TOOLS[id];
}
