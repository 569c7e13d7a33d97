import { EDITION } from "../base/edition";
import { editionTools, type Edition } from "../base/edition.logic";
import type { TextKey } from "../texts/catalogue";
import { fillText, textFor } from "../texts/texts.logic";

// Known native failures, tested in order; the first match decides. The error
// numbers cover both system families: Windows codes (2, 3, 5, 32, 112) and
// their Linux errno counterparts (2 ENOENT, 28 ENOSPC, 1 EPERM, 13 EACCES,
// 16 EBUSY, 26 ETXTBSY) as "(os error N)" in native texts. The trailing \b
// keeps 32 from reading as 3 and 50 from reading as 5.
const RULES: ReadonlyArray<readonly [RegExp, TextKey]> = [
  [/^Cancelled$/i, "errors.cancelled"],
  [/File not found|cannot find the (file|path)|No such file or directory|os error [23]\b/i, "errors.notFound"],
  [/No space left|not enough space|os error 112\b|os error 28\b/i, "errors.diskFull"],
  [
    /Access is denied|Permission denied|Operation not permitted|os error 5\b|os error 32\b|os error 1\b|os error 13\b|os error 16\b|os error 26\b|being used by another process/i,
    "errors.access",
  ],
  // The checks of the target come before the wording of their error kind,
  // which also covers damaged files.
  [/\bthis file is already [a-z0-9]+$/i, "errors.sameFormat"],
  // LibreOffice cannot say why it opened nothing, and a ZIP-based document
  // without a ZIP directory may be an encrypted one: neither cause is named alone.
  [/damaged or password-protected|couldn't unpack \w+ container: Did not find end of central directory/i, "errors.unreadable"],
  // Said where a password was given (unlocking), so the file's protection is no news.
  [/\bwrong password\b/i, "errors.wrongPassword"],
  [/password|encrypted/i, "errors.password"],
  [/timed out|timeout/i, "errors.timeout"],
  // A converter the system gave too little memory (an address-space limit, a full memory).
  [/\bcould not get the memory it needs\b/i, "errors.outOfMemory"],
  [
    /Unsupported or damaged|Invalid data found|moov atom not found|could not (open|read|decode)|corrupt|couldn't unpack \w+ container/i,
    "errors.damaged",
  ],
  [/(ffmpeg|ffprobe|pandoc|qpdf|tesseract|soffice)[^\n]*(not found|missing)/i, "errors.engineMissing"],
  // A converter's own report means nothing to the user; it stays under Details.
  [/^(pandoc|typst|LibreOffice|soffice|qpdf|ffmpeg|ffprobe|tesseract) failed\b/i, "errors.generic"],
];

// A file that lacks the track the task needs is neither damaged nor unreadable:
// the reason itself tells the user what to do, so it is shown without its kind.
const MISSING_TRACK = /^Unsupported or damaged file: (.*\bhas no (?:video|audio) track\b.*)$/i;

// An office file whose contents are not of the kind its name says is refused with
// that kind ("not a Word document"): the reason is shown, not taken for damage.
const WRONG_KIND =
  /^Unsupported or damaged file: (not an? (?:Word document|Excel workbook|PowerPoint presentation|OpenDocument \w+|RTF document))$/i;

// A PDF whose pages are only pictures is refused with that reason, and one without
// tables of text may be such a scan; what turns it into one with text depends on the
// tools of the edition.
const SCAN_RULES: ReadonlyArray<readonly [RegExp, "errors.scan" | "errors.noTables"]> = [
  [/\bthis PDF is a scan\b/i, "errors.scan"],
  [/\bno table text was found\b/i, "errors.noTables"],
];

function editionText(group: (typeof SCAN_RULES)[number][1], edition: Edition): string {
  if (edition === "suite") return textFor(`${group}.suite`);
  return textFor(`${group}.${editionTools(edition).includes("pdf") ? "pdf" : "other"}`);
}

const MAX_SHOWN = 160;
const INVALID_OPTIONS = /^Invalid options: /i;

/** The failure as text: a script error's message, anything else stringified, trimmed. */
export function rawErrorText(failure: unknown): string {
  if (failure instanceof Error) return failure.message.trim();
  if (failure === null || failure === undefined) return "";
  return String(failure).trim();
}

/** The text the user sees for a failed command or job, in the words of the page's edition. */
export function friendlyError(failure: unknown, edition: Edition = EDITION): string {
  const text = rawErrorText(failure);
  const missingTrack = MISSING_TRACK.exec(text);
  if (missingTrack?.[1] !== undefined) return missingTrack[1];
  const scan = SCAN_RULES.find(([pattern]) => pattern.test(text));
  if (scan) return editionText(scan[1], edition);
  const wrongKind = WRONG_KIND.exec(text);
  if (wrongKind?.[1] !== undefined) return fillText(textFor("errors.wrongKind"), { what: wrongKind[1] });
  for (const [pattern, key] of RULES) {
    if (pattern.test(text)) return textFor(key);
  }
  if (text !== "" && Array.from(text).length <= MAX_SHOWN && !/[\r\n]/.test(text)) {
    return text.replace(INVALID_OPTIONS, "");
  }
  return textFor("errors.generic");
}

/** True when the friendly text hides something of the raw one. */
export function errorHasDetails(failure: unknown): boolean {
  return friendlyError(failure) !== rawErrorText(failure);
}
