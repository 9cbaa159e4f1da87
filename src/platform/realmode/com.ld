/* Layout of KALMEX.COM, a tiny-model DOS program: one 64 KB segment shared by code, data,
   zeroed data and the stack, loaded by DOS at offset 100h behind the program segment prefix.
   The start-up code comes first because DOS starts the program at its first byte. */
ENTRY(_start)

/* The least room left between the end of the zeroed data and the top of the segment. The
   stack-measuring build of the tests, which carries its measuring code besides the program,
   may set less (KalmexStackReserve): it measures the stack the run takes against the room
   KALMEX.COM leaves. */
KalmexStackBytes = DEFINED(KalmexStackReserve) ? KalmexStackReserve : 16384;

SECTIONS {
    . = 0x100;
    .text : { KEEP(*(.text.start)) *(.text .text.*) }
    .rodata : { *(.rodata .rodata.*) }
    .init_array : {
        __init_array_start = .;
        KEEP(*(SORT(.init_array.*)))
        KEEP(*(.init_array))
        __init_array_end = .;
    }
    .data : { *(.data .data.*) }
    .bss (NOLOAD) : {
        __bss_start = .;
        *(.bss .bss.*)
        *(COMMON)
        __bss_end = .;
    }
    /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.llvm_addrsig) }
}

ASSERT(__bss_end + KalmexStackBytes <= 0xFFFE,
       "KALMEX.COM: code, data, zeroed data and stack do not fit one 64 KB segment")
