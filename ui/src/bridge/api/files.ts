import { call } from "../call";

// Input lists, output folders and file facts.
export const filesApi = {
  expandInputs: (paths: string[], recursive: boolean) => call<string[]>("expand_inputs", { paths, recursive }),
  defaultOutputDir: () => call<string>("default_output_dir"),
  fileSize: (path: string) => call<number>("file_size", { path }),
};
