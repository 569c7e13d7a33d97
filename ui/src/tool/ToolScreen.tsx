import type { ReactNode } from "react";
import type { JobKind } from "../bridge/api/jobs";
import { ScreenHeading } from "../components/ScreenHeading";
import { textFor } from "../texts/texts.logic";

/** A tool's screen: its name and summary above what the tool shows. */
export function ToolScreen({ tool, children }: { tool: JobKind; children: ReactNode }) {
  return (
    <section className="mx-auto max-w-3xl space-y-4 p-6" data-screen={tool}>
      <ScreenHeading title={textFor(`tools.${tool}.name`)} summary={textFor(`tools.${tool}.summary`)} />
      {children}
    </section>
  );
}
