import { call } from "../call";

// Facts about a PDF the PDF screens show before any job runs.

export interface FormField {
  name: string;
  kind: "text" | "checkbox" | "radio" | "choice";
  value: string | null; // null when the field has none
  options: string[];
  page: number;
  label: string | null; // the name the form gives the field for people, when it gives one
}

export const pdfApi = {
  /** `request` names the call for stopWaiting: the listing of a large form ends when nobody waits for it. */
  pdfFormFields: (path: string, request: string) => call<FormField[]>("pdf_form_fields", { path, request }),
  pdfThumbnails: (path: string, width: number) => call<string[]>("pdf_thumbnails", { path, width }),
};
