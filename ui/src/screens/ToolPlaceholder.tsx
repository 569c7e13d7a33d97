import { textFor } from "../texts/texts.logic";
import type { ToolId } from "../shell/edition.logic";

// Stands in for a tool's screen until that screen is built: its heading and
// summary as the finished screen shows them.
export function ToolPlaceholder({ id }: { id: ToolId }) {
  return (
    <section className="mx-auto max-w-3xl p-6" data-screen={id}>
      <h1 className="text-2xl font-bold">{textFor(`tools.${id}.name`)}</h1>
      <p className="mt-1 text-muted-foreground">{textFor(`tools.${id}.summary`)}</p>
    </section>
  );
}
