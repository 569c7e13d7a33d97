import type { ToolId } from "../../app/edition.logic";
import { ScreenHeading } from "../../components/ScreenHeading";
import { textFor } from "../../texts/texts.logic";

// Stands in for a tool's screen until that screen is built: its heading and
// summary as the finished screen shows them.
export function ToolPlaceholder({ id }: { id: ToolId }) {
  return (
    <section className="mx-auto max-w-3xl p-6" data-screen={id}>
      <ScreenHeading title={textFor(`tools.${id}.name`)} summary={textFor(`tools.${id}.summary`)} />
    </section>
  );
}
