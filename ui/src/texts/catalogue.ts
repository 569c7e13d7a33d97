import { appTexts } from "../app/texts";
import { bridgeTexts, bridgeLinuxTexts } from "../bridge/texts";
import { annotateTexts } from "../features/screenshot/annotate/texts";
import { captureLinuxTexts, captureTexts } from "../features/capture/texts";
import { compressTexts } from "../features/compress/texts";
import { docsLinuxTexts, docsTexts } from "../features/docs/texts";
import { imageTexts } from "../features/image/texts";
import { pdfTexts } from "../features/pdf/texts";
import { recorderTexts } from "../features/recorder/texts";
import { settingsLinuxTexts, settingsTexts } from "../features/settings/texts";
import { videoTexts } from "../features/video/texts";
import { toolPageTexts } from "../tool/texts";

// Every text the interface shows, in English. Each part of the page keeps its
// own texts beside its code, under top-level groups no other part uses; this
// is their union. Screens look texts up with `textFor`; `{name}` marks a
// placeholder the caller fills.

export type TextTree = { readonly [member: string]: string | TextTree };

/**
 * The dotted keys of a tree's texts. A member whose name holds a dot (a
 * version under "changelog") cannot be reached by a dotted key and is left out.
 */
export type TextKeyOf<Tree> = {
  [Member in keyof Tree & string]: Member extends `${string}.${string}`
    ? never
    : Tree[Member] extends string
      ? Member
      : `${Member}.${TextKeyOf<Tree[Member]>}`;
}[keyof Tree & string];

interface TextPart {
  readonly texts: TextTree;
  readonly linux?: TextTree;
}

/**
 * The parts of the page, each with its texts and, where a text names the
 * system, that text's Linux form.
 */
const PARTS = [
  { texts: appTexts },
  { texts: toolPageTexts },
  { texts: imageTexts },
  { texts: videoTexts },
  { texts: compressTexts },
  { texts: docsTexts, linux: docsLinuxTexts },
  { texts: pdfTexts },
  { texts: captureTexts, linux: captureLinuxTexts },
  { texts: annotateTexts },
  { texts: recorderTexts },
  { texts: settingsTexts, linux: settingsLinuxTexts },
  { texts: bridgeTexts, linux: bridgeLinuxTexts },
] as const satisfies readonly TextPart[];

/** The union of one form of the parts' texts, as the one tree they are spread into. */
type Gathered<Parts, Form extends keyof TextPart> = Parts extends readonly [infer First, ...infer Rest]
  ? (First extends { readonly [member in Form]: infer Tree } ? Tree : unknown) & Gathered<Rest, Form>
  : unknown;

/** One form of each part's texts, for checking that no two parts claim the same group. */
function partsIn(form: keyof TextPart): readonly TextTree[] {
  return PARTS.flatMap<TextTree>((part: TextPart) => part[form] ?? []);
}

export const textParts = partsIn("texts");

export const texts = Object.assign({}, ...textParts) as Gathered<typeof PARTS, "texts">;

/** Every key `textFor` finds a text under. */
export type TextKey = TextKeyOf<typeof texts>;

type CountGroupOf<Key> = Key extends `${infer Group}.one` ? (`${Group}.other` extends TextKey ? Group : never) : never;

/** The groups that hold a `one` and an `other` form, for `countText`. */
export type CountKey = CountGroupOf<TextKey>;

// The texts that name the system, in their Linux form; `textFor` takes these
// over the ones above on a Linux desktop.
export const linuxTextParts = partsIn("linux");

export const linuxTexts = Object.assign({}, ...linuxTextParts) as Gathered<typeof PARTS, "linux">;
