import type { LucideIcon } from "lucide-react";
import type { ComponentType, ReactNode } from "react";
import type { Job } from "../../bridge/api/jobs";
import type { ModelId } from "../../bridge/api/models";
import { Note } from "../../components/formControls";
import { textFor } from "../../texts/texts.logic";
import { ModelGate } from "../../tool/ModelGate";
import { Menu } from "./formParts";
import type { TextKey } from "../../texts/catalogue";

// What one PDF operation is: its card on the grid, the files it takes, the options
// it starts with and sends, the check that keeps Start waiting, and its form.

export const PDF = ["pdf"] as const;
export const PICTURES = ["jpg", "jpeg", "png", "webp", "gif", "bmp", "tif", "tiff", "avif", "heic", "heif"] as const;
export const PDF_AND_PICTURES = [...PDF, ...PICTURES] as const;
export const PDF_OR_TEXT = ["pdf", "txt", "md"] as const;

/** What an operation's form is handed: its options as they stand and the files listed. */
export interface OpFormProps<O> {
  options: O;
  set: (options: O) => void;
  files: readonly string[];
  confirmation: string;
  setConfirmation: (text: string) => void;
}

export interface PdfOperation<Id extends string, O extends { op: string }> {
  id: Id;
  /** The engine's operation the options name. */
  op: O["op"];
  icon: LucideIcon;
  accept: readonly string[];
  /** The order of the files matters, and the user may change it. */
  ordered?: boolean;
  /** The choices stay as the user left them when the operation is opened again. */
  remembered?: boolean;
  /** The options it starts with, fresh on every call. */
  defaults: () => O;
  /** Why Start must wait (the key of a sentence shown beside Start), or null when the options are complete. */
  validate: (options: O, files: readonly string[], confirmation: string) => TextKey | null;
  /** What Start sends, given the settings that reach into the options. */
  toSend?: (options: O, settings: { libreofficePath: string | null }) => O;
  Form: ComponentType<OpFormProps<O>>;
  jobDetail?: (job: Job) => ReactNode;
}

/** Keeps an operation's id and options types exact, so the list of operations can name them. */
export function defineOperation<Id extends string, O extends { op: string }>(operation: PdfOperation<Id, O>) {
  return operation;
}

export const needsNothing = () => null;

/** The form of an operation whose only choice is its files: a note on what it does. */
export function noteForm(key: TextKey) {
  return function NoteForm() {
    return <Note>{textFor(key)}</Note>;
  };
}

/** The one PDF an editor works on, when exactly one is listed. */
export function onlyFile(files: readonly string[]): string | null {
  return files.length === 1 ? (files[0] ?? null) : null;
}

export const choicesOf = <T extends string>(values: readonly T[], key: (v: T) => TextKey) =>
  values.map((value) => ({ value, text: textFor(key(value)) }));

/**
 * The form of an operation with one choice from a menu, which it sends beside its
 * operation name, and a note below; an operation run by a model shows its download first.
 */
export function choiceForm<O extends { op: string }, F extends Exclude<keyof O, "op"> & string>(form: {
  field: F;
  label: TextKey;
  choices: () => readonly { value: O[F] & string; text: string }[];
  note: TextKey;
  model?: ModelId;
}) {
  return function ChoiceForm({ options, set }: OpFormProps<O>) {
    return (
      <>
        {form.model && <ModelGate id={form.model} />}
        <Menu
          label={textFor(form.label)}
          value={options[form.field] as O[F] & string}
          choices={form.choices()}
          onChange={(value) => set({ op: options.op, [form.field]: value } as O)}
        />
        <Note>{textFor(form.note)}</Note>
      </>
    );
  };
}
