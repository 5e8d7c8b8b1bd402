#pragma once
// The configuration keywords with their argument templates, and how a
// keyword's text and option words land in the section settings.
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace qorva {

struct ConfigRun;
struct SectionSettings;

inline constexpr int kKeywordCount = 41;

// Keyword numbers: the row of the keyword in the table, as stored in the
// compiled configuration.
enum KeywordNumber : int {
  kKwLanguage = 1, kKwDirlist, kKwKill, kKwSelflog, kKwLog, kKwDisk, kKwNodes, kKwPeriod,
  kKwArea, kKwAreapath, kKwFrompkt, kKwFrommsgid, kKwTopkt, kKwTotal, kKwSummary, kKwGraphic,
  kKwFilelist, kKwCps, kKwStatistics, kKwAliases, kKwAddress, kKwOutput, kKwCharset, kKwSysop,
  kKwZerocounter, kKwIgnorefiles, kKwCutlog, kKwBackupdir, kKwTemplates, kKwFrom, kKwTo,
  kKwSubj, kKwOrigin, kKwPostfiles, kKwTearline, kKwFlag, kKwTwitinfo, kKwTHist, kKwArchive,
  kKwBinkdconfig, kKwLinks
};

// Each row: the keyword, then its argument templates separated by blanks.
// A template is a type code starting with "@" or a comma-separated list of
// option words, numbered from 1.
inline constexpr std::array<std::string_view, kKeywordCount> kKeywordTable = {
    "language @n",
    "dirlist @n nobackup",
    "kill total,summary,graphic,filelist,cps,disk,sysop,mailer,silent,failures",
    "selflog @n none,tiny,normal,debug,cp866",
    "log @n cut,kill,renext,renlog,backup,rotated @l @l",
    "disk @w free,used",
    "nodes @a.",
    "period @t",
    "area @e pvt,cra,rcv,snt,att,trs,orp,k/s,loc,hld,U,frq,rrq,rrc,arq,urq",
    "areapath @p",
    "frompkt @a",
    "frommsgid @a",
    "topkt @a @s",
    "total hidedetails,hideexternals,hidefailures,filecps,protected",
    "summary hideexternals,hidefailures,filecps,protected",
    "graphic wide,fake,space,skip",
    "filelist @w sizepkt,sizearc,sizetic,sizefiles,hidepkt,hidearc,hidetic,hidefiles,hideskipped",
    "cps reverse,avg,max,min,addr,top",
    "statistics total,summary,graphic,filelist,cps,disk,sysop,mailer,run,multiline,silent,failures,html",
    "aliases @n 4d",
    "address @a",
    "output @p",
    "charset @s",
    "sysop wide",
    "zerocounter @s",
    "ignorefiles @s",
    "cutlog @n @l @l",
    "backupdir @p",
    "templates @p",
    "from @s",
    "to @s",
    "subj @s",
    "origin @s",
    "postfiles @l total,summary,graphic,filelist,cps,disk,sysop,mailer,silent,failures",
    "tearline @s",
    "flag @s",
    "twitinfo @s",
    "t-hist @n",
    "archive @n",
    "binkdconfig @n",
    "links @a.",
};

// The number of the keyword (lower case), 0 when it is not in the table.
int FindKeyword(std::string_view keyword);

// The argument templates of a keyword 1 to kKeywordCount.
std::vector<std::string_view> KeywordTemplates(int keyword);

// Whether a keyword has an option list among its templates.
bool HasOptionWords(int keyword);

// The number (from 1) of an option word in a comma-separated list,
// compared without regard to ASCII case; 0 when it is not in the list.
int FindOptionWord(std::string_view list, std::string_view word);

// The setting text a keyword's values go to; nullptr for the keywords that
// only take option words.
std::string* SettingText(SectionSettings& settings, int keyword);

// Switches on the setting of option word `option` (from 1) of a keyword.
// `join` is the join mark, which matters only for `postfiles`.
void ApplyOption(ConfigRun& ctx, int keyword, int option, bool join);

}  // namespace qorva
