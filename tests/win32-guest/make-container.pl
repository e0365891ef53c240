# Writes an IMD container of at least MIB mebibytes to PATH: entries of 16 to
# 128 KiB, their data taken from a pool of bytes that compress about as a
# game's data do, each entry's header different.
# Usage: perl make-container.pl PATH MIB
use strict;
use warnings;

my ($path, $mib) = @ARGV;
die "usage: make-container.pl PATH MIB\n" unless defined $mib && $mib > 0;
my $want = $mib * 1024 * 1024;
my $header_length = 56;

# A linear congruential generator of its own, so that every run writes the
# same container, whatever perl's rand is.
my $state = 0x5A4E44;
sub next_number {
    $state = ($state * 1103515245 + 12345) % 2147483648;
    return $state >> 8;
}

# Runs of a few repeated bytes among bytes of little range: about half of
# its size under zlib's fastest level.
my $pool = '';
while (length($pool) < 4 * 1024 * 1024) {
    my $number = next_number();
    $pool .= ($number & 1) ? chr($number % 251) x (1 + ($number >> 3) % 7)
                           : pack('C4', map { ($number >> $_) & 31 } 0, 5, 10, 15);
}

open(my $out, '>:raw', $path) or die "make-container.pl: $path: $!\n";
print $out 'IMD ';
my ($written, $count) = (4, 0);
while ($written < $want) {
    my $length = 16384 + (next_number() % 114689);
    my $from = next_number() % (length($pool) - $length);
    my $middle = pack('V', $count) x (($header_length - 8) / 4);
    print $out pack('V', $header_length + $length), $middle, pack('V', $length), substr($pool, $from, $length);
    $written += $header_length + $length;
    $count++;
}
print $out pack('V', $count);
close($out) or die "make-container.pl: $path: $!\n";
printf "%s: %d entries, %.1f MiB\n", $path, $count, ($written + 4) / 1048576;
