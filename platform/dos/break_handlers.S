// The handlers of interrupts 23h (keyboard break) and 24h (critical error) for the run.
	.code16
	.text

// INT 23h: DOS calls it on the program's stack with the registers of the service in which
// it noticed the break. The run ends there, with 255.
	.globl	BreakHandler
	.type	BreakHandler, @function
BreakHandler:
	movw	%cs, %ax
	movw	%ax, %ds
	movw	%ax, %es
	movzwl	%sp, %esp
	xorl	%ebp, %ebp
	cld
	calll	DosBreakEnd		// does not return
	.size	BreakHandler, .-BreakHandler

// INT 24h: DOS asks abort, retry, ignore or fail. The answer is always fail (AL = 3), so the
// service returns with carry set; the device error number in the low byte of DI is kept for
// the wrapper, which reports 150 plus it.
	.globl	CriticalErrorHandler
	.type	CriticalErrorHandler, @function
CriticalErrorHandler:
	pushw	%ax
	movw	%di, %ax
	movb	%al, %cs:CriticalErrorNumber
	movb	$1, %cs:CriticalErrorSeen
	popw	%ax
	movb	$3, %al
	iret
	.size	CriticalErrorHandler, .-CriticalErrorHandler
