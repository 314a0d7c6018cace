/*
 * Sends each accepted link to a LinkOutput and, when a save file is named, to a ResultListFile
 * too, counting every link added. With setUris on, page and link are written in URI form, and the
 * page's form is cached while its links arrive in a row. pageDone flushes after a page; checkpoint
 * syncs the output and publishes the saved file.
 */
#include "app/headless/LinkStream.h"
#include "app/headless/UriForm.h"

namespace lt {

LinkStream::LinkStream(int fd, OutputFormat format, const std::string& saveFile) : out_(fd, format)
{
    if (!saveFile.empty())
        save_ = std::make_unique<ResultListFile>(saveFile, WriteErrors::CannotCreate);
}

std::string LinkStream::form(std::string_view address) const
{
    return uris_ ? uriForm(address) : std::string(address);
}

void LinkStream::add(std::int64_t line, std::string_view page, std::string_view link, std::string_view anchorText)
{
    if (uris_) {
        // A page's links come together: its form is made once.
        if (page != page_) {
            page_ = page;
            pageForm_ = uriForm(page);
        }
        const std::string uri = uriForm(link);
        out_.write(line, pageForm_, uri, anchorText);
        if (save_)
            save_->add(uri);
    } else {
        out_.write(line, page, link, anchorText);
        if (save_)
            save_->add(link);
    }
    ++count_;
}

void LinkStream::pageDone()
{
    out_.flush();
}

void LinkStream::writePage(std::int64_t line, std::string_view page, const std::vector<std::string>& links,
                           const std::vector<std::string>& anchorTexts)
{
    for (std::size_t i = 0; i < links.size(); ++i)
        add(line, page, links[i], i < anchorTexts.size() ? std::string_view(anchorTexts[i]) : std::string_view());
    pageDone();
}

void LinkStream::checkpoint(std::int64_t nextLine)
{
    out_.sync(nextLine);
    if (save_)
        save_->publish();
}

void LinkStream::commitSave()
{
    if (save_) {
        // save_ is emptied before commit, so even when commit throws, later checkpoint or
        // commitSave calls no longer touch the saved file.
        auto save = std::move(save_);
        save->commit();
    }
}

} // namespace lt
