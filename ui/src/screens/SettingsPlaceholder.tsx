import { textFor } from "../texts/texts.logic";

export function SettingsPlaceholder() {
  return (
    <section className="mx-auto max-w-3xl p-6" data-screen="settings">
      <h1 className="text-2xl font-bold">{textFor("settings.title")}</h1>
      <p className="mt-1 text-muted-foreground">{textFor("settings.intro")}</p>
    </section>
  );
}
