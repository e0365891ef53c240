# Writes CHANGELOG.md as the Debian changelog of the .deb. Each section
# "## VERSION (YYYY-MM-DD)" becomes an entry; a "### " heading becomes a
# bullet and the "- " items under it its sub-items; a paragraph becomes a
# bullet too. Lines keep the Markdown's wrapping, indented by at most six
# columns, so that a file wrapped at 74 columns stays within Debian's 80.
# Usage: awk -v package=NAME -v maintainer="NAME <ADDRESS>" -f changelog.awk CHANGELOG.md

function fail(text) {
    print "changelog.awk: " FILENAME ":" FNR ": " text > "/dev/stderr"
    failed = 1
    exit 1
}

function end_entry() {
    if (version != "")
        printf "\n -- %s  %s\n", maintainer, released
}

# A blank line of the Markdown is written only once a line of the same
# entry follows it.
function put(text) {
    if (pending)
        print ""
    pending = 0
    written = 1
    print text
}

# The date in Debian's form, at noon UTC: the day is what the Markdown says.
function debian_date(day,    command, text) {
    command = "date -u -R -d '" day " 12:00'"
    command | getline text
    close(command)
    if (text == "")
        fail("no date for " day)
    return text
}

/^## / {
    end_entry()
    if ($0 !~ /^## [0-9]+\.[0-9]+\.[0-9]+ \([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]\)$/)
        fail("not \"## VERSION (YYYY-MM-DD)\": " $0)
    version = $2
    day = substr($3, 2, 10)
    released = debian_date(day)
    if (entries++)
        print ""
    printf "%s (%s) unstable; urgency=medium\n\n", package, version
    heading = item = paragraph = pending = written = 0
    next
}

# The file's own title and introduction come before the first version.
version == "" { next }

/^$/ {
    pending = written
    item = paragraph = 0
    next
}

/^### / {
    heading = 1
    put("  * " substr($0, 5) ":")
    next
}

/^- / {
    put((heading ? "    - " : "  * ") substr($0, 3))
    item = 1
    next
}

/^  / && item {
    put((heading ? "      " : "    ") substr($0, 3))
    next
}

{
    put((paragraph ? "    " : "  * ") $0)
    paragraph = 1
}

END {
    if (failed)
        exit 1
    if (!entries)
        fail("no version")
    end_entry()
}
