/*
 * Builds the prompts for summarising, combining and translating. Each function pairs a system
 * message, which sets the role and the ground rules, with a user message holding the material, and
 * chatml_prompt wraps the two. The requested length only changes the instruction that opens the
 * user message.
 */
#include "engines/pdf/ai/prompts.h"

#include "engines/programs/llama.h"

namespace ruvo
{
namespace
{

std::string_view summary_instruction(SummaryLength length)
{
    return length == SummaryLength::Short
               ? "Write a short summary (3-5 sentences), then the key points as a bulleted list of at most 7 items."
               : "Write a detailed summary that follows the document's sections, with a heading per section and "
                 "bullet points for the important facts, numbers, names and dates.";
}

std::string_view combine_instruction(SummaryLength length)
{
    return length == SummaryLength::Short
               ? "Combine these partial summaries into one short summary (3-5 sentences) and at most 7 key points."
               : "Combine these partial summaries into one detailed, well-organised summary with headings and bullet "
                 "points. Remove repetition.";
}

} // namespace

std::string summary_prompt(std::string_view text, SummaryLength length, std::optional<ChunkPosition> part)
{
    std::string system = "You summarise documents accurately. Use only facts from the text. Answer in the same "
                         "language as the text, in Markdown.";
    // Without a part the model is told nothing of a longer document. Part 2 of 5 adds "This is
    // part 2 of 5 of a longer document."
    if (part) {
        system += " This is part " + std::to_string(part->number) + " of " + std::to_string(part->of) +
                  " of a longer document.";
    }
    std::string user(summary_instruction(length));
    // The triple quotes show the model where the instruction ends and the document's text begins.
    user += "\n\nText:\n\"\"\"\n";
    user += text;
    user += "\n\"\"\"";
    return chatml_prompt(system, user);
}

std::string combine_prompt(const std::vector<std::string>& summaries, SummaryLength length)
{
    std::string user(combine_instruction(length));
    user += "\n\n";
    for (std::size_t i = 0; i < summaries.size(); ++i) {
        if (i > 0) user += "\n\n";
        // Labels count from 1 within this call, so every group of summaries starts again at "Part
        // 1:".
        user += "Part " + std::to_string(i + 1) + ":\n" + summaries[i];
    }
    return chatml_prompt("You summarise documents accurately. Use only the facts given. Answer in Markdown, in the "
                         "same language as the summaries.",
                         user);
}

// The language name goes into the system message as it stands, so callers check it against the
// list first. The user message is the bare chunk, with no instruction around it.
std::string translation_prompt(std::string_view language, std::string_view chunk)
{
    return chatml_prompt(
        "You are a professional translator. Translate the user's text into " + std::string(language) +
            ". Keep the meaning, names, numbers and paragraph breaks. Reply with the translation only.",
        chunk);
}

} // namespace ruvo
